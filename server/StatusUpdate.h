#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MessagePort.h"

namespace tarvik {

class RegistryStore;

// What one status exchange needs from the program.
struct StatusEnvironment {
    // CookieCount is read and reset here; shared, since the status thread may outlive its caller.
    std::shared_ptr<RegistryStore> registry;
    std::string projectServer;          // scheme and host, no trailing "/"
    std::string dataFolder;             // the four lists are stored here; ends with a separator
    std::string languageCode;           // "de", "es", or "lang" under English
    int httpWaitMilliseconds = 90000;
    FatalErrorPort onWriteFailure;      // a list that cannot be stored ends the program
};

// Reports and resets CookieCount, posts the status request, downloads the four server lists
// (an empty download leaves an existing list as it was) and returns the reply, empty when the
// request failed.
std::string GetStatus(const StatusEnvironment& environment);

// What the window shows for a status reply.
struct StatusView {
    bool dataCorruption = false;         // the check failed: the error box, then the program ends
    bool noConnection = false;           // fewer than six fields: "(no internet connection)"
    std::string counterText;             // the counter label, translated
    std::optional<std::string> message;  // the version notice or the message of the day
};

inline constexpr const char* kDataCorruptionCaption = "Error: Data Corruption";
inline constexpr const char* kDataCorruptionText =
    "Detected Data Corruption. Please re-download tarvik.";

// Splits and checks a reply and decides what it shows: the counter text, the version notice
// when the offered version differs from `versionLabel`, else the message of the day unless
// `noMessageOfTheDay`; "(no internet connection)" for a reply of fewer than six fields.
StatusView EvaluateStatusReply(const std::string& reply, const std::string& versionLabel,
                               bool noMessageOfTheDay, const std::string& salt);

// MD5 of `bytes` as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& bytes);

// The status thread: waits 500 ms, runs GetStatus, then hands the reply to `deliver`, which
// the window program binds to a call on its own thread that it waits for. The thread owns what
// it needs and ends by itself; nobody waits for it.
class TGetUpdateThread {
public:
    using DeliverStatus = std::function<void(const std::string& reply)>;
    static void Start(StatusEnvironment environment, DeliverStatus deliver);
};

}  // namespace tarvik
