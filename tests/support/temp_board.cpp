/*
 * Gives each test a fresh root directory: a unique folder under the system temp directory with the
 * board's standard subfolders, with ZV_BOARD_ROOT pointed at it. Destruction restores the earlier
 * value of the variable, or unsets it, and deletes the tree. WriteFile and ReadFile handle whole
 * files; ReadFile returns an empty string for a file it cannot open.
 */
#include "temp_board.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zvtest {

static const char* kRootVariable = "ZV_BOARD_ROOT";

TempBoardRoot::TempBoardRoot()
{
    std::string pattern = (fs::temp_directory_path() / "zvboard.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern then holds the created path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    for (const char* dir : {"/mnt/userdata", "/mnt/mmc", "/etc", "/dev", "/proc", "/usr", "/var/run"})
        fs::create_directories(m_path + dir);
    // The previous value is saved before select() overwrites it, so the destructor can put it
    // back.
    if (const char* old = getenv(kRootVariable)) {
        m_previous = old;
        m_hadPrevious = true;
    }
    select();
}

TempBoardRoot::~TempBoardRoot()
{
    if (m_hadPrevious)
        setenv(kRootVariable, m_previous.c_str(), 1);
    else
        unsetenv(kRootVariable);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ignored);
}

void TempBoardRoot::select() const
{
    setenv(kRootVariable, m_path.c_str(), 1);
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zvtest
