/*
 * Fills the slideshow model from the settings file beside the program and the per-user folder
 * choice, then settles which picture folder is used. LoadSettings reads the stored choice and
 * hands over to LoadSettingsForChoice. Five of the values can differ per series: ShowSettingsOf
 * takes them out of the model, SeriesShowSettings lays the series' own file over them, and
 * SetShowSettings writes a set into the model. The folder checks and the series file go through
 * RunWithin, which bounds the wait by TFolderCalls::Patience().
 */
#include "model/Settings.h"

#include "model/ProfileFile.h"
#include "model/pqDiashow.h"
#include "sys/DetachedWorkers.h"
#include "sys/FileNames.h"
#include "sys/FolderCalls.h"
#include "sys/Paths.h"
#include "sys/UserStore.h"

namespace {
const QString StoreGroup = QStringLiteral("Vuridev");
const QString StoreName = QStringLiteral("DirIndex");

// The picture folder to use: the chosen one, else "Bilder" of the program
// folder, else the program folder itself.
QString ExistingPictureFolder(const QString &chosen, const QString &programFolder)
{
    if (FolderExists(chosen))
        return chosen;
    QString inProgram = programFolder + QStringLiteral("Bilder");
    if (FolderExists(inProgram))
        return inProgram;
    // The program folder itself, without its trailing separator unless it is a root.
    QString folder = programFolder;
    // Relies on programFolder ending in a separator, as LoadSettingsForChoice passes it:
    // "/opt/show/" becomes "/opt/show", while "/" has size 1 and stays.
    if (folder.size() > 1)
        folder.chop(1);
    return folder;
}
} // namespace

int ReadFolderChoice(const QString &registryKey)
{
    const std::optional<QString> text = TUserStore(registryKey).ReadString(StoreGroup, StoreName);
    if (!text)
        return 0;
    return ParseProfileInteger(text->trimmed()).value_or(0);
}

bool SaveFolderChoice(int folderChoice, const QString &registryKey)
{
    return TUserStore(registryKey)
        .WriteString(StoreGroup, StoreName, QString::number(folderChoice));
}

void LoadSettings(TPQDiashow &model, int &folderChoice, const QString &programFolder,
                  const QString &registryKey)
{
    folderChoice = ReadFolderChoice(registryKey);
    LoadSettingsForChoice(model, folderChoice, programFolder);
}

void LoadSettingsForChoice(TPQDiashow &model, int folderChoice, const QString &programFolder)
{
    // Ends in a separator from here on, because file and folder names are appended to it directly,
    // below and in ExistingPictureFolder.
    const QString folder = AddBackslash(programFolder);
    const TProfileFile file(folder + QLatin1String(SettingsFileName));
    const QString section = QLatin1String(SettingsSection);

    model.PictureFolder = file.ReadString(section, QStringLiteral("Bilderordner"), QString());
    model.TransitionIndex = file.ReadInteger(section, QStringLiteral("Bilduebergang"), 6);
    model.DisplaySeconds = file.ReadInteger(section, QStringLiteral("Bilddauer"), 10);
    model.SoundFile = file.ReadString(section, QStringLiteral("Sounddatei"), QString());
    model.ZoomFilter = file.ReadInteger(section, QStringLiteral("Zoomfilter"), 1);
    model.Orientation = file.ReadInteger(section, QStringLiteral("Ausrichtung"), 1);
    // A missing key reads as "Name" and an unknown word gives no order, so both end as the name
    // order.
    model.Order = OrderKindFromText(file.ReadString(section, QStringLiteral("Reihenfolge"),
                                                    QStringLiteral("Name")))
                      .value_or(TOrderKind::Name);
    // Only 1 turns this on, so 2 or -1 leave it off; Videoton and LiveFotos below instead take
    // every value but 0 as on.
    model.Resume = file.ReadInteger(section, QStringLiteral("Fortsetzen"), 0) == 1;
    model.Autostart = file.ReadString(section, QStringLiteral("Autostart"), QString()).trimmed();
    model.Screen = file.ReadString(section, QStringLiteral("Bildschirm"), QString()).trimmed();
    model.OpeningHours =
        file.ReadString(section, QStringLiteral("Anzeigezeiten"), QString()).trimmed();
    // A value outside 0 to 3 means no caption, not the nearest valid one: 7 becomes 0, not 3.
    model.Caption = file.ReadInteger(section, QStringLiteral("Bildtext"), 0);
    if (model.Caption < 0 || model.Caption > 3)
        model.Caption = 0;
    model.CameraMove = file.ReadInteger(section, QStringLiteral("Kamerafahrt"), 0) == 1;
    model.ClipSeconds = std::max(0, file.ReadInteger(section, QStringLiteral("Videodauer"), 0));
    model.ClipSound = file.ReadInteger(section, QStringLiteral("Videoton"), 1) != 0;
    model.LivePhotos = file.ReadInteger(section, QStringLiteral("LiveFotos"), 1) != 0;

    // The personal folder is tested first, by choice or by keyword, so a file naming it wins even
    // over choice 2. With choice 0 and no keyword, the folder stays as the file gave it.
    if (folderChoice == 1 || model.PictureFolder == QLatin1String(PersonalPicturesKeyWord))
        model.PictureFolder =
            AddBackslash(GetPersonalFolder()) + QLatin1String(PersonalPicturesKeyWord);
    else if (folderChoice == 2 || model.PictureFolder == QLatin1String(ProgramPicturesKeyWord))
        model.PictureFolder = folder + QStringLiteral("Bilder");

    // Looked at on a worker: a share that does not answer at once keeps the
    // chosen folder (or, with none chosen, the program's), which the main
    // window then shows as not answering rather than waiting for it.
    const QString chosen = model.PictureFolder;
    // The lambda captures copies, since the worker may still be busy with the folder when the wait
    // ends and this call returns.
    model.PictureFolder =
        RunWithin<QString>([chosen, folder] { return ExistingPictureFolder(chosen, folder); },
                           TFolderCalls::Patience())
            .value_or(chosen.isEmpty() ? folder + QStringLiteral("Bilder") : chosen);
}

TShowSettings ShowSettingsOf(const TPQDiashow &model)
{
    // Filled by position, so the values must stand in the order TShowSettings declares them; the
    // first two are both int, and swapping them would still compile.
    return {model.DisplaySeconds, model.TransitionIndex, model.SoundFile, model.Order,
            model.Resume};
}

// Must cover the same fields as ShowSettingsOf: one left out here would never reach the model from
// a series' settings.
void SetShowSettings(TPQDiashow &model, const TShowSettings &settings)
{
    model.DisplaySeconds = settings.DisplaySeconds;
    model.TransitionIndex = settings.TransitionIndex;
    model.SoundFile = settings.SoundFile;
    model.Order = settings.Order;
    model.Resume = settings.Resume;
}

TShowSettings SeriesShowSettings(const QString &seriesFolder, const TShowSettings &base)
{
    // Read on a worker: a series on a share that does not answer at once
    // plays with the settings it would have without a file of its own.
    return RunWithin<TShowSettings>(
               [seriesFolder, base] { return ReadSeriesShowSettings(seriesFolder, base); },
               TFolderCalls::Patience())
        .value_or(base);
}

// Works key by key on a copy of base. With base at 20 seconds, a file without Bilddauer keeps 20,
// while a Bilddauer that ParseProfileInteger rejects gives 10, the default of TShowSettings, not
// base's value.
TShowSettings ReadSeriesShowSettings(const QString &seriesFolder, const TShowSettings &base)
{
    const QString path = AddBackslash(seriesFolder) + QLatin1String(SeriesSettingsFileName);
    if (!IsRegularFile(path))
        return base;
    const TProfileFile file(path);
    const QString section = QLatin1String(SettingsSection);
    const TShowSettings defaults;
    const auto given = [&](const QString &key) { return file.Find(section, key); };
    TShowSettings settings = base;
    if (const auto text = given(QStringLiteral("Bilddauer")))
        settings.DisplaySeconds = ParseProfileInteger(*text).value_or(defaults.DisplaySeconds);
    if (const auto text = given(QStringLiteral("Bilduebergang")))
        settings.TransitionIndex = ParseProfileInteger(*text).value_or(defaults.TransitionIndex);
    if (const auto text = given(QStringLiteral("Reihenfolge")))
        settings.Order = OrderKindFromText(*text).value_or(defaults.Order);
    if (const auto text = given(QStringLiteral("Fortsetzen")))
        settings.Resume = ParseProfileInteger(*text).value_or(0) == 1;
    // A present but empty name, or one with a folder in it, switches base's music off for this
    // series. A file in the series folder wins and gets its full path; any other name is passed on
    // bare, without a check here that it exists.
    if (const auto text = given(QStringLiteral("Sounddatei"))) {
        const QString name = text->trimmed();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
            name == QLatin1String("."))
            settings.SoundFile.clear();
        else if (IsRegularFile(AddBackslash(seriesFolder) + name))
            settings.SoundFile = AddBackslash(seriesFolder) + name;
        else
            settings.SoundFile = name;
    }
    return settings;
}
