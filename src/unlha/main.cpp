// unlha: the archiver library's command language from a shell. The arguments are joined into
// one command text, handed to Unlha() through the library's C interface, and the library's
// report is printed; the exit status is the result code's class.

#include "unlha32.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *kUsage =
    "Usage: unlha <a|u> [switches] <archive> <target>...\n"
    "       unlha --help | --version\n"
    "\n"
    "Writes LZH archives with the UNLHA32 library.\n"
    "  a        add the targets, replacing members of the same name\n"
    "  u        add the targets that are missing or newer than their member\n"
    "\n"
    "Switches (upper or lower case; the last of a kind wins):\n"
    "  -a0 / -a1       refuse (default) / accept hidden targets\n"
    "  -w<folder>      work folder for the temporary archive (default: the archive's folder)\n"
    "  -jx<pattern>    skip targets whose file name matches (* and ?, any case); repeatable\n"
    "  -o5 / -o6 / -o7 method -lh5- (default), -lh6-, -lh7-\n"
    "  -z              store without compression (-lh0-)\n"
    "  -h0 / -h1 / -h2 header level (default 2)\n"
    "  -+              accepted, no effect\n"
    "\n"
    "Paths are host paths or drive-form paths (C:\\dir\\file); relative host paths are taken\n"
    "from the current folder. An argument starting with '-' is always a switch.\n"
    "\n"
    "Exit status: 0 done, 1 done with targets skipped, 2 error.\n";

// Joins the pieces into one command text, quoting those with blanks (or none at all) so that
// each stays one token. A piece with a double quotation mark cannot be carried: the language
// has no escape for it.
std::optional<std::string> commandText(int argc, char **argv, std::string &error)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const std::string piece = argv[i];
        if (piece.find('"') != std::string::npos) {
            error = "a double quotation mark cannot be passed on: " + piece;
            return std::nullopt;
        }
        if (!text.empty())
            text += ' ';
        if (piece.empty() || piece.find_first_of(" \t\r\n") != std::string::npos)
            text += '"' + piece + '"';
        else
            text += piece;
    }
    return text;
}

int exitStatus(int32_t code)
{
    if (code == UNLHA_OK)
        return 0;
    if (code > 0 && code <= 0x7FFF)
        return 1;
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        const unsigned version = UnlhaGetVersion();
        std::printf("unlha %u.%02u (UNLHA32 library)\n", version / 100, version % 100);
        return 0;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string error;
    const std::optional<std::string> text = commandText(argc, argv, error);
    if (!text) {
        std::fprintf(stderr, "unlha: %s\n", error.c_str());
        return 2;
    }

    std::vector<char> report(64 * 1024);
    const int32_t code = Unlha(nullptr, text->c_str(), report.data(), static_cast<uint32_t>(report.size()));
    const std::string_view shown(report.data());
    if (!shown.empty()) {
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        if (shown.back() != '\n')
            std::fputc('\n', stdout);
    }
    if (exitStatus(code) == 2)
        std::fprintf(stderr, "unlha: failed, result code %d (0x%X)\n", int(code), unsigned(code));
    return exitStatus(code);
}
