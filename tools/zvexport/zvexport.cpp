// zvexport: what a driver hands over after an accident. From recordings or
// a copied card it writes the route (GPX), the G-sensor and GPS records
// (CSV), a picture of the forces and speed (PNG) and a summary; with
// --verify it checks the card's evidence chain. It never writes into the
// card. README.md beside this file tells how to use it.
#include "evidence_chain.h"
#include "output.h"
#include "recording_data.h"
#include "trip.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: zvexport -o OUT_FOLDER [--impact-g G] [--trip-gap SECONDS] RECORDING_OR_CARD...\n"
    "       zvexport --verify --key PUBLIC_KEY CARD\n"
    "  PUBLIC_KEY: the camera's public key file (64 hex digits) or the digits themselves\n";

// stat follows symbolic links, so a link to a folder counts as a folder; a missing path gives
// false.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns an empty string when the path cannot be resolved, for example when it does not exist.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Within(const std::string& path, const std::string& folder)
{
    // The added "/" keeps "/mnt/card2" from counting as inside "/mnt/card". The folder itself
    // counts as inside, and an empty folder contains nothing.
    return !folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0);
}

std::string Parent(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    // "/mnt/card" gives "/mnt", "/mnt" gives "/", and a path without a slash also gives "/".
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The card folder a recording's folder belongs to: "CARD/NORMAL/20261213_081500"
// and "CARD/BACKUP" give "CARD"; any other folder is itself.
std::string CardRootOf(const std::string& folder)
{
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken as
    // the name.
    std::string name = folder.substr(folder.rfind('/') + 1);
    // "20261213_081500" matches: it has 15 characters, '_' at index 8, and only digits and
    // underscores.
    bool subFolder = name.size() == 15 && name[8] == '_'
        && std::all_of(name.begin(), name.end(), [](char c) { return c == '_' || (c >= '0' && c <= '9'); });
    if (subFolder)
        return Parent(Parent(folder));
    const auto& kinds = evidence::ChainFolders();
    if (std::find(kinds.begin(), kinds.end(), name) != kinds.end())
        return Parent(folder);
    return folder;
}

bool IsRecordingName(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "avi" || ext == "mp4" || ext == "tmp";
}

// Every video recording under a card folder (or any folder), sorted.
void Walk(const std::string& folder, int depth, std::vector<std::string>* files)
{
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened adds nothing and reports no error.
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    // Sorting the names gives the same file order on every run. JoinTrips keeps that order among
    // recordings that start at the same time.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat info {};
        // lstat does not follow links, so a symbolic link is neither walked into nor taken as a
        // recording.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        // The given folder is depth 0 and recursion stops at depth 3, so files up to three folder
        // levels below are found. The chain folder is never entered.
        if (S_ISDIR(info.st_mode) && depth < 3 && name != evidence::kChainFolder)
            Walk(path, depth + 1, files);
        else if (S_ISREG(info.st_mode) && IsRecordingName(name))
            files->push_back(path);
    }
}

bool ReadKey(const std::string& argument, unsigned char* key)
{
    // Tries the argument first as the hex digits themselves, then as the path of a file holding
    // them.
    if (evidence::ReadHexKey(argument, key, evidence::kPublicKeySize))
        return true;
    std::ifstream in(argument);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    return evidence::ReadHexKey(text.str(), key, evidence::kPublicKeySize);
}

// Exits 2 on unusable arguments, 1 when the card has no chain or is not clean, and 0 when it is
// clean.
int Verify(const std::string& card, const std::string& keyArgument)
{
    unsigned char key[evidence::kPublicKeySize];
    if (!ReadKey(keyArgument, key)) {
        std::fprintf(stderr, "zvexport: %s is not a public key (64 hex digits)\n", keyArgument.c_str());
        return 2;
    }
    if (!IsFolder(card)) {
        std::fprintf(stderr, "zvexport: %s is not a folder\n", card.c_str());
        return 2;
    }
    struct stat info {};
    if (stat((card + "/" + evidence::kChainName).c_str(), &info) != 0) {
        std::printf("no evidence chain on %s (%s missing)\n", card.c_str(), evidence::kChainName);
        return 1;
    }
    // A key file on the card that is missing or unreadable gives no note. One that differs only
    // gives a note, because the check always uses the key given.
    std::ifstream cardKey(card + "/" + evidence::kCardKeyName);
    std::stringstream cardKeyText;
    cardKeyText << cardKey.rdbuf();
    unsigned char onCard[evidence::kPublicKeySize];
    if (cardKey && evidence::ReadHexKey(cardKeyText.str(), onCard, sizeof onCard)
        && std::memcmp(onCard, key, sizeof key) != 0)
        std::printf("note: the key on the card is not the key given; the key given is the one used\n");
    evidence::VerifyResult result = evidence::VerifyCard(card, key);
    for (const std::string& problem : result.problems)
        std::printf("%s\n", problem.c_str());
    for (const std::string& note : result.notes)
        std::printf("note: %s\n", note.c_str());
    std::printf("%s: %d entries, %d files unchanged, %d recycled by the camera, %d problem%s\n",
        result.clean() ? "clean" : "NOT CLEAN", result.entries, result.filesOk, result.recycled,
        static_cast<int>(result.problems.size()), result.problems.size() == 1 ? "" : "s");
    return result.clean() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs;
    std::string out, key;
    bool verify = false;
    zvexport::JoinOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument as the option's value; when there is none, it prints the
        // usage and exits 2.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zvexport: %s needs a value\n%s", name, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-o")
            out = value("-o");
        else if (a == "--verify")
            verify = true;
        else if (a == "--key")
            key = value("--key");
        else if (a == "--impact-g")
            options.impactG = std::atof(value("--impact-g").c_str());
        else if (a == "--trip-gap")
            options.tripGapS = std::atof(value("--trip-gap").c_str());
        else if (a == "-h" || a == "--help") {
            std::printf("%s", kUsage);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "zvexport: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            inputs.push_back(a);
        }
    }
    // In verify mode, -o, --impact-g and --trip-gap are ignored.
    if (verify) {
        if (key.empty() || inputs.size() != 1) {
            std::fprintf(stderr, "zvexport: --verify takes --key and one card folder\n%s", kUsage);
            return 2;
        }
        return Verify(inputs[0], key);
    }
    // The conditions are written as negated comparisons so that NaN fails them too. For example,
    // "--impact-g nan" or "--trip-gap -5" prints the usage and exits 2.
    if (out.empty() || inputs.empty() || !(options.impactG > 0) || !(options.tripGapS >= 0)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }

    // Nothing is written into what is exported: not into a card folder
    // given, nor beside a recording given.
    std::vector<std::string> files;
    std::vector<std::string> guarded;
    for (const std::string& input : inputs) {
        if (IsFolder(input)) {
            // An unresolvable folder adds an empty string, which Within never matches.
            guarded.push_back(RealPath(input));
            Walk(input, 0, &files);
        } else {
            files.push_back(input);
            std::string real = RealPath(input);
            if (!real.empty())
                guarded.push_back(CardRootOf(real.substr(0, real.rfind('/'))));
        }
    }
    // Checked before the folder is made, so a refused one is not left behind.
    std::string trimmed = out;
    // Trailing slashes are trimmed, but a lone "/" is kept.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    // The output folder may not exist yet, so its parent is resolved and the last name appended.
    // "exp/" with working folder /home/u gives "/home/u/exp".
    std::string realOut = IsFolder(out) ? RealPath(out) : RealPath(parent) + "/" + trimmed.substr(slash + 1);
    for (const std::string& folder : guarded) {
        if (Within(realOut, folder)) {
            std::fprintf(stderr, "zvexport: %s is inside %s; choose a folder off the card\n", out.c_str(),
                folder.c_str());
            return 2;
        }
    }
    // An existing folder is accepted. mkdir makes only the last level, so a missing parent fails
    // here.
    if (mkdir(out.c_str(), 0755) != 0 && !IsFolder(out)) {
        std::fprintf(stderr, "zvexport: cannot make the folder %s\n", out.c_str());
        return 2;
    }
    // The output folder may already have been made when this check refuses the run.
    if (files.empty()) {
        std::fprintf(stderr, "zvexport: no recordings found\n");
        return 2;
    }

    std::vector<zvexport::RecordingData> recordings;
    std::vector<std::string> notes;
    for (const std::string& file : files) {
        zvexport::RecordingData data = zvexport::ReadRecording(file);
        // Each problem goes to stderr and into notes for the summary. The recording is still kept,
        // and JoinTrips skips it unless it is usable.
        if (!data.problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), data.problem.c_str());
            notes.push_back(data.name + ": " + data.problem);
        }
        recordings.push_back(std::move(data));
    }
    std::vector<zvexport::Trip> trips = zvexport::JoinTrips(recordings, options);
    zvexport::Summary summary = zvexport::Summarise(trips, options);
    std::string summaryText = zvexport::SummaryText(summary, static_cast<int>(trips.size()), notes);
    // The && chain stops at the first writer that fails, so the files after it are not attempted.
    bool written = zvexport::WriteGpx(out + "/route.gpx", trips)
        && zvexport::WriteGSensorCsv(out + "/gsensor.csv", trips) && zvexport::WriteGpsCsv(out + "/gps.csv", trips)
        && zvexport::WritePlot(out + "/forces.png", trips, summary);
    // summary.txt is written and printed even when a writer failed.
    std::ofstream(out + "/summary.txt") << summaryText;
    std::printf("%s", summaryText.c_str());
    if (!written) {
        std::fprintf(stderr, "zvexport: cannot write into %s\n", out.c_str());
        return 2;
    }
    // Exits 2 when no recording was usable, 1 when any recording reported a problem, and 0
    // otherwise.
    int usable = 0;
    for (const auto& r : recordings)
        usable += r.usable ? 1 : 0;
    if (usable == 0)
        return 2;
    return notes.empty() ? 0 : 1;
}
