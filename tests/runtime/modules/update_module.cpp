// Update modules for the runner's tests, one behaviour each (chosen when
// built): "finish" answers 1 (done), "restart" answers "\" (done, restart),
// "fail" answers a date (a wrong answer), "script" answers what the file
// "<stem>.ans" beside it gives for the stage ("STAGE=answer" lines, "*" for
// any stage; null, true, false, n:<number>, t:<text>, d:<YYYYMMDD>). Each call
// is appended as "<stem>|<stage>" to the file named by SHOPBOOKS_UPDATE_LOG.
#include "runtime/updatemodule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string stemOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

#if defined(UPDATE_BEHAVIOUR_script)
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

#endif

void note(const std::string &stem, const char *stage)
{
    const char *log = std::getenv("SHOPBOOKS_UPDATE_LOG");
    if (!log)
        return;
    if (FILE *f = std::fopen(log, "a")) {
        std::fprintf(f, "%s|%s\n", stem.c_str(), stage);
        std::fclose(f);
    }
}

[[maybe_unused]] void setText(UpdateAnswer *a, int kind, const std::string &text)
{
    a->kind = kind;
    std::snprintf(a->text, sizeof a->text, "%s", text.c_str());
}

#if defined(UPDATE_BEHAVIOUR_script)
void fromScript(const std::string &line, UpdateAnswer *a)
{
    if (line == "true" || line == "false") {
        a->kind = UPDATE_LOGICAL;
        a->logical = line == "true";
    } else if (line.rfind("n:", 0) == 0) {
        a->kind = UPDATE_NUMBER;
        a->number = std::atof(line.c_str() + 2);
    } else if (line.rfind("t:", 0) == 0) {
        setText(a, UPDATE_TEXT, line.substr(2));
    } else if (line.rfind("d:", 0) == 0) {
        setText(a, UPDATE_DATE, line.substr(2));
    }
}

void script(const std::string &path, const char *stage, UpdateAnswer *a)
{
    FILE *f = std::fopen((folderOf(path) + "/" + stemOf(path) + ".ans").c_str(), "r");
    if (!f)
        return;
    char buffer[4096];
    std::string any;
    bool found = false;
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        if (key == stage) {
            fromScript(line.substr(eq + 1), a);
            found = true;
            break;
        }
        if (key == "*")
            any = line.substr(eq + 1);
    }
    std::fclose(f);
    if (!found && !any.empty())
        fromScript(any, a);
}
#endif

} // namespace

extern "C" __attribute__((visibility("default"))) void shopbooks_update(
    const UpdateStage *stage, UpdateAnswer *answer)
{
    const std::string path = stage->modulePath;
    note(stemOf(path), stage->stage);
#if defined(UPDATE_BEHAVIOUR_finish)
    answer->kind = UPDATE_NUMBER;
    answer->number = 1;
#elif defined(UPDATE_BEHAVIOUR_restart)
    setText(answer, UPDATE_TEXT, "\\");
#elif defined(UPDATE_BEHAVIOUR_fail)
    setText(answer, UPDATE_DATE, "20261221");
#else
    script(path, stage->stage, answer);
#endif
}
