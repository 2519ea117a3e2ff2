// A throw-away board root for one test: a fresh folder with the board's
// standard directories, made the current board root for the test's lifetime.
#pragma once

#include <string>

namespace zvtest {

class TempBoardRoot {
public:
    TempBoardRoot();
    ~TempBoardRoot();
    TempBoardRoot(const TempBoardRoot&) = delete;
    TempBoardRoot& operator=(const TempBoardRoot&) = delete;

    const std::string& path() const { return m_path; }
    // Host path of a board path ("/mnt/userdata/x" -> "<root>/mnt/userdata/x").
    std::string host(const std::string& boardPath) const { return m_path + boardPath; }
    // Makes this root current again (after another root was selected).
    void select() const;

private:
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Writes a whole file, creating its folders; throws on failure.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

}  // namespace zvtest
