#include "sys/UserStore.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

TUserStore::TUserStore(const QString &registryKey)
{
    const QStringList parts = registryKey.split(QLatin1Char('\\'));
    FOrganisation = parts.value(1);
    FApplication = parts.mid(2).join(QLatin1Char(' '));
}

std::optional<QString> TUserStore::ReadString(const QString &group, const QString &name) const
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, FOrganisation, FApplication);
    const QVariant value = store.value(group + QLatin1Char('/') + name);
    // Only a plain text counts, as only string values are read from the registry.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool TUserStore::WriteString(const QString &group, const QString &name, const QString &value)
{
    // The store is written as a new file beside the old one, under a lock
    // file beside it; in a folder that cannot be written that fails anyway,
    // and a lock file a crash left there, which cannot be removed, would keep
    // the writer waiting for it for good.
    const QFileInfo folder(QFileInfo(FileName()).absolutePath());
    if (folder.exists() && !folder.isWritable())
        return false;
    QSettings store(QSettings::IniFormat, QSettings::UserScope, FOrganisation, FApplication);
    store.setValue(group + QLatin1Char('/') + name, value);
    store.sync();
    return store.status() == QSettings::NoError;
}

QString TUserStore::FileName() const
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, FOrganisation, FApplication)
        .fileName();
}
