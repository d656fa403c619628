#pragma once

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
