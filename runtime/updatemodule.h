#pragma once

// The interface of an update module: a shared library placed in the PATCH
// folder under the program root. The update runner offers it every stage of
// the program (the environment keys as they are sent) until it answers that
// it is done. A module exports one function under the name
// UPDATE_MODULE_ENTRY; it decides by the stage whether it has work to do,
// does it and fills the answer (left as UPDATE_NULL it means "not done").
//
// The kinds of modules, by file extension, in order of priority among files
// of one stem: ".upx" a screen program, ".upf" a form (it shows its window
// with the main window as parent; the answer is read when the call returns),
// ".upm" a program.

#ifdef __cplusplus
extern "C" {
#endif

#define UPDATE_MODULE_ENTRY "shopbooks_update"
#define UPDATE_MODULE_VERSION 1

enum UpdateAnswerKind {
    UPDATE_NULL = 0,
    UPDATE_LOGICAL = 1, // logical: 0 false, 1 true
    UPDATE_NUMBER = 2, // number: bit 0 done, bit 1 remove the files, bit 2 restart
    UPDATE_TEXT = 3, // text: shown when not empty; "\" first asks for a restart
    UPDATE_DATE = 4 // text: a date as "YYYYMMDD" (a wrong answer, reported)
};

struct UpdateStage {
    int version; // UPDATE_MODULE_VERSION
    void *runner; // the runner (runtime::MainPatch)
    void *mainWindow; // the main window (QWidget), the parent of a form's window
    const char *modulePath; // the full path of the module's file, UTF-8
    const char *stage; // the environment key being handled, UTF-8
};

struct UpdateAnswer {
    int kind; // enum UpdateAnswerKind
    int logical;
    double number;
    char text[4096]; // UTF-8, NUL-terminated
};

typedef void (*UpdateModuleEntry)(const struct UpdateStage *stage, struct UpdateAnswer *answer);

#ifdef __cplusplus
}
#endif
