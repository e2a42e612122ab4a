// Replays the committed corpus through the fuzz targets: every file of
// corpus/<target>/ is one input. Any crash, sanitizer report or broken
// property fails the run.

#include "fuzz/targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fuzz_replay CORPUS_FOLDER [TARGET]\n");
        return 2;
    }
    const QDir corpus(args.at(1));
    fuzz::initialise();
    int inputs = 0;
    // Each folder name is taken as a target name, and sorting keeps the order the same on each
    // run.
    for (const QString &target : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (args.size() > 2 && target != args.at(2))
            continue;
        const QDir folder(corpus.filePath(target));
        for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qUtf8Printable(f.fileName()));
                return 1;
            }
            // False means only an unknown name; a broken property aborts inside the target and
            // does not return here.
            if (!fuzz::run(target, f.readAll())) {
                std::fprintf(stderr, "no target %s\n", qUtf8Printable(target));
                return 1;
            }
            ++inputs;
        }
    }
    // Frees the scratch database while app still exists; the exit handler then finds a null
    // pointer.
    fuzz::finish();
    std::printf("%d inputs replayed\n", inputs);
    // A run that replayed nothing, as with a TARGET that matches no folder, counts as failed.
    return inputs > 0 ? 0 : 1;
}
