#include "library_settings.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <fstream>
#include <mutex>
#include <optional>

namespace {

// A file larger than this, or one that is not a regular file, reads as missing.
constexpr off_t kMaxSettingsFileSize = 64 * 1024;

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string Lowered(std::string text) {
    // tolower is undefined for negative char values, hence the cast for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Any address inside this library tells dladdr which file it came from.
std::string LibraryFolder() {
    Dl_info info{};
    // dladdr returns 0 on failure; the current folder then stands in.
    if (dladdr(reinterpret_cast<void*>(&LoadLibrarySettings), &info) == 0 || !info.dli_fname)
        return ".";
    const std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

}  // namespace

std::string LibrarySettings::SerialDevice(int portNumber) const {
    const auto found = serialDevices.find(portNumber);
    if (found != serialDevices.end()) return found->second;
    // Ports count from 1 and devices from 0: COM3 without an entry becomes /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::string LibrarySettings::Dialect(const std::string& port, const std::string& address) const {
    for (const std::string& key : {Lowered(port), Lowered(address)}) {
        if (key.empty()) continue;
        const auto found = dialects.find(key);
        if (found != dialects.end()) return found->second;
    }
    return dialect;
}

LibrarySettings ReadLibrarySettings(const std::string& filePath) {
    LibrarySettings settings;
    // Only a regular file of a settings file's size: opening a FIFO in its
    // place would hold every open until someone writes to it.
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSettingsFileSize)
        return settings;
    std::ifstream in(filePath);
    std::string line;
    while (std::getline(in, line)) {
        // A comment starts with a '#' at the start of the line or after a
        // blank; the '#' of an address with its port ("10.0.0.9#6101") is
        // part of the key.
        for (std::size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash == 0 || std::isspace(static_cast<unsigned char>(line[hash - 1]))) {
                line.erase(hash);
                break;
            }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Lowered(Trimmed(line.substr(0, equals)));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "timeout_ms") {
            try {
                const int ms = std::stoi(value);
                if (ms >= 100 && ms <= 60000) settings.timeoutMs = ms;
            } catch (...) {
                // a bad number keeps the default
            }
        } else if (key == "dialect") {
            settings.dialect = Lowered(value);
        } else if (key.compare(0, 8, "dialect.") == 0 && key.size() > 8) {
            settings.dialects[key.substr(8)] = Lowered(value);
        } else if (key.size() > 3 && key.compare(0, 3, "com") == 0 && !value.empty()) {
            try {
                std::size_t used = 0;
                const int n = std::stoi(key.substr(3), &used);
                if (used == key.size() - 3 && n >= 1) settings.serialDevices[n] = value;
            } catch (...) {
            }
        }
    }
    return settings;
}

LibrarySettings LoadLibrarySettings() {
    // Every open asks for the settings; the file is read again only when it
    // has changed (another file in its place, another size or time), so that
    // a label costs one stat() and not a read and parse of the file.
    static const std::string path = LibraryFolder() + "/comapi32.ini";
    using Stamp = std::array<long long, 7>;
    struct stat st {};
    const Stamp stamp = ::stat(path.c_str(), &st) != 0
                            ? Stamp{}
                            : Stamp{static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                                    static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                                    static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
                                    static_cast<long long>(st.st_ctim.tv_nsec)};
    static std::mutex mutex;
    static std::optional<Stamp> readAt;
    static LibrarySettings read;
    {
        std::lock_guard lock(mutex);
        if (readAt == stamp) return read;
    }
    LibrarySettings settings = ReadLibrarySettings(path);
    std::lock_guard lock(mutex);
    readAt = stamp;
    read = settings;
    return settings;
}
