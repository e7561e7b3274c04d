// A stand-in UNLHA32.DLL for tests: the same four entries, answering from a script. Built
// only for tests, never installed. Control files live in the folder named by
// TRESVAN_SCRIPTED_LHA:
//   loads     one line "loaded" appended each time the library is loaded
//   commands  every command text received, one per line
//   codes     the answers, one line per call, each call taking (and removing) the first:
//             "<result code> [<milliseconds to take>]"; with no line left a call answers 0
//   running   when present, its number is what UnlhaGetRunning returns (else the calls in
//             progress)

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define SCRIPTED_API extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> g_running{0};
std::mutex g_mutex;

std::string control(const char *name) {
    const char *folder = std::getenv("TRESVAN_SCRIPTED_LHA");
    return folder ? std::string(folder) + "/" + name : std::string();
}

void appendLine(const char *file, const std::string &line) {
    const std::string path = control(file);
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

__attribute__((constructor)) void onLoad() {
    appendLine("loads", "loaded");
}

} // namespace

SCRIPTED_API uint16_t UnlhaGetVersion(void) {
    return 777;
}

SCRIPTED_API int32_t UnlhaSetBackGroundMode(int32_t mode) {
    appendLine("background", std::to_string(mode));
    return 0;
}

SCRIPTED_API int32_t UnlhaGetRunning(void) {
    std::ifstream in(control("running"));
    int32_t value = 0;
    if (in && in >> value)
        return value;
    return g_running.load();
}

SCRIPTED_API int32_t Unlha(void *, const char *command, char *output, uint32_t size) {
    ++g_running;
    int32_t code = 0;
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        appendLine("commands", command ? command : "");
        std::vector<std::string> lines;
        {
            std::ifstream in(control("codes"));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        if (!lines.empty()) {
            std::istringstream fields(lines.front());
            fields >> code >> delayMs;
            std::ofstream out(control("codes"), std::ios::trunc);
            for (size_t i = 1; i < lines.size(); ++i)
                out << lines[i] << '\n';
        }
    }
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    if (output && size > 0) {
        const char report[] = "scripted";
        std::strncpy(output, report, size - 1);
        output[size - 1] = '\0';
    }
    --g_running;
    return code;
}
