#pragma once

#include "model/ShowOrder.h"

#include <QString>

class TPQDiashow;

inline constexpr const char *SettingsFileName = "autorun.inf2";
inline constexpr const char *SettingsSection = "Vuridev";
inline constexpr const char *PersonalPicturesKeyWord = "Eigene Bilder";
inline constexpr const char *ProgramPicturesKeyWord = "Programmordner\\Bilder";

// Reads the settings file beside the program and the stored folder choice into
// the model and folderChoice, and resolves PictureFolder: afterwards it names an
// existing folder, or it is the program folder itself.
void LoadSettings(TPQDiashow &model, int &folderChoice, const QString &programFolder,
                  const QString &registryKey);

// Reads the settings file into the model like LoadSettings, but resolves
// PictureFolder for the given folder choice instead of the stored one.
void LoadSettingsForChoice(TPQDiashow &model, int folderChoice, const QString &programFolder);

// Writes folderChoice as the decimal text "DirIndex" of the per-user store;
// false when the store cannot be written.
bool SaveFolderChoice(int folderChoice, const QString &registryKey);

// The folder choice stored for the user; 0 when none is stored or it is no number.
int ReadFolderChoice(const QString &registryKey);

inline constexpr const char *SeriesSettingsFileName = "serie.inf2";

// The keys a series' own settings file ("serie.inf2" in its folder, in the
// format of the settings file) sets for its show: seconds per picture,
// effect, music, order and resume. A key the file lacks leaves the settings
// file's value; a value that cannot be read takes the key's default, as in
// the settings file. Music names a file of the series folder (given back
// with its full path) or of the Sound folder; a name with a folder in it is
// none. The file is read, never written.
struct TShowSettings
{
    int DisplaySeconds = 10;
    int TransitionIndex = 6;
    QString SoundFile;
    TOrderKind Order = TOrderKind::Name;
    bool Resume = false;
};
TShowSettings ShowSettingsOf(const TPQDiashow &model);
void SetShowSettings(TPQDiashow &model, const TShowSettings &settings);
TShowSettings SeriesShowSettings(const QString &seriesFolder, const TShowSettings &base);
// SeriesShowSettings as read from the series' folder, however long that
// takes: on a worker. SeriesShowSettings itself waits for it only briefly
// (sys/FolderCalls.h), and takes base when the folder does not answer.
TShowSettings ReadSeriesShowSettings(const QString &seriesFolder, const TShowSettings &base);
