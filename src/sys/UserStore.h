#pragma once

#include <QString>
#include <optional>

// The per-user store that stands in for the registry below the product's key:
// an INI file in the user's configuration folder, organisation and application
// taken from the key "Software\<organisation>\<application>".
class TUserStore
{
public:
    explicit TUserStore(const QString &registryKey);

    // The text stored under group\name, if any.
    std::optional<QString> ReadString(const QString &group, const QString &name) const;
    // Stores the text; false when the store cannot be written (a read-only
    // folder or file, no room).
    bool WriteString(const QString &group, const QString &name, const QString &value);

    // Path of the file behind the store.
    QString FileName() const;

private:
    QString FOrganisation;
    QString FApplication;
};
