#pragma once

#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "view/PicturePrefetch.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// What a show window reads from the program's globals, made afresh for each
// test: a program folder of its own, the program object with the given
// version (its title names the single-instance server), and a model with a
// ten-second show and the given effect; both globals point at them.
struct TShowGlobals
{
    TPQProg Prog;
    TPQDiashow Model;
    std::unique_ptr<QTemporaryDir> Folder;

    void SetUp(const TVersionRecord &version, int transitionIndex = 1,
               const QString &folderTemplate = QString())
    {
        Folder = folderTemplate.isEmpty() ? std::make_unique<QTemporaryDir>()
                                          : std::make_unique<QTemporaryDir>(folderTemplate);
        Prog = TPQProg();
        Prog.ReadVersionInfo(version);
        Prog.SetProgramFolder(Folder->path());
        Model = TPQDiashow();
        Model.DisplaySeconds = 10;
        Model.TransitionIndex = transitionIndex;
        PQProg = &Prog;
        PQDiashow = &Model;
    }

    // No worker may outlive the pictures it reads; then the globals point
    // nowhere again and the folder goes.
    void TearDown()
    {
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
        PQProg = nullptr;
        PQDiashow = nullptr;
        Folder.reset();
    }
};
