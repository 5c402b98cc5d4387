#include "StatusUpdate.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>

#include "BaseFuncs.h"
#include "Http.h"
#include "ListFiles.h"
#include "RegistryStore.h"
#include "Settings.h"
#include "Translation.h"

namespace tarvik {

namespace {

// Spelled with a capital L; the sweep reaches the same files because names are resolved
// without regard to case.
constexpr const char* kServerLists[] = {
    "MarketingWhiteList.txt",
    "MarketingBlackList.txt",
    "RegistryWhiteList.txt",
    "RegistryBlackList.txt",
};

// Replaces the first "%s" at or after `from` and returns the position right after the inserted
// text, so that a "%s" inside `value` is never substituted again.
std::size_t ReplacePlaceholder(std::string& text, const std::string& value, std::size_t from = 0) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) {
        return std::string::npos;
    }
    text.replace(at, 2, value);
    return at + value.size();
}

StatusView NoConnection() {
    StatusView view;
    view.noConnection = true;
    view.counterText = Translate("(no internet connection)");
    return view;
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        // e.g. a crypto library configured without MD5
        throw std::runtime_error("MD5 digest not available");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string GetStatus(const StatusEnvironment& environment) {
    std::int32_t count = 0;
    if (environment.registry != nullptr) {
        try {
            count = ReadAndResetCookieCount(*environment.registry);
        } catch (const RegistryError&) {
            count = 0;  // reported as none; the stored value stays for a later report
        }
    }

    const std::string body =
        "mycookies=" + std::to_string(count) + "&lang=" + environment.languageCode;
    std::string reply = HttpPostText(environment.projectServer + "/status.php", body,
                                     environment.httpWaitMilliseconds);

    // A failed request does not stop the downloads, nor a failed download the next one.
    for (const char* name : kServerLists) {
        const std::string text =
            HttpGetText(environment.projectServer + "/" + name, environment.httpWaitMilliseconds);
        // An empty text leaves an existing list as it was and creates a missing one empty.
        WriteTextFile(environment.dataFolder + name, text, environment.onWriteFailure);
    }
    return reply;
}

StatusView EvaluateStatusReply(const std::string& reply, const std::string& versionLabel,
                               bool noMessageOfTheDay, const std::string& salt) {
    const TStringDynArray fields = Explode(std::string(1, FieldSeparator), reply, 0);
    if (fields.size() < 6) {
        return NoConnection();
    }

    std::string check;
    try {
        check = Md5Hex(fields[1] + fields[2] + fields[3] + fields[4] + fields[5] + salt);
    } catch (const std::exception&) {
        return NoConnection();
    }
    StatusView view;
    if (check != fields[0]) {
        view.dataCorruption = true;
        return view;
    }

    view.counterText = Translate("%s people are free again!");
    ReplacePlaceholder(view.counterText, fields[3]);

    const std::string& offered = fields[1];
    const std::string& messageOfTheDay = fields[5];
    if (offered != versionLabel) {
        std::string versions = Translate("Installed: %s, Available: %s");
        const std::size_t next = ReplacePlaceholder(versions, versionLabel);
        if (next != std::string::npos) {
            ReplacePlaceholder(versions, offered, next);
        }
        const std::string advice =
            Translate("Please go to the Tarvik Project Webpage and obtain the latest version.");
        view.message = Translate("A newer version of Tarvik is available!") + "\r\n" + advice +
                       "\r\n\r\n" + versions;
    } else if (!messageOfTheDay.empty() && !noMessageOfTheDay) {
        view.message = messageOfTheDay;
    }
    return view;
}

void TGetUpdateThread::Start(StatusEnvironment environment, DeliverStatus deliver) {
    std::thread([environment = std::move(environment), deliver = std::move(deliver)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // An exception leaving a thread ends the process; a list that could not be stored has
        // already been reported through onWriteFailure, so the thread just ends.
        try {
            deliver(GetStatus(environment));
        } catch (...) {
        }
    }).detach();
}

}  // namespace tarvik
