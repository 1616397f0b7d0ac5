// Where the program's files go. A portable copy (or a build folder) keeps
// them beside the executable, as it always did, when that folder is the
// user's own; an installed copy, or one in a folder others may write to,
// keeps the settings in the user's configuration folder and the snapshots
// in the user's pictures folder. A copy is installed when it runs from the
// folder it is installed into (the install prefix's, or the package's):
// never from write access, which root has everywhere.
#pragma once

#include <QString>
#include <QStringList>

struct TFilePlaces {
  QString SettingsFile;  // Tamric_Axiscope.ini
  QString SnapshotDir;   // window and chart snapshots
  bool Portable = true;  // beside the executable
};

// The folders an installed copy runs from, as the build was configured.
QStringList InstalledFolders();

// For the running executable. The folders are not created here: the writes
// create them when needed.
TFilePlaces FilePlacesFor(const QString& executablePath,
                          const QStringList& installedFolders = InstalledFolders());

// Whether a folder takes new files: writable for this user, and not marked
// read-only for everyone (which even root respects here).
bool FolderIsWritable(const QString& dir);
// Whether a folder is this user's alone: owned by the user, and no one else
// may write to it.
bool FolderIsOwnOnly(const QString& dir);
