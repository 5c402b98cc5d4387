#include "CliCommands.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BaseFuncs.h"
#include "Configuration.h"
#include "CookieCleaning.h"
#include "DataFolder.h"
#include "RegistryStore.h"
#include "Settings.h"
#include "StatusUpdate.h"
#include "Translation.h"

namespace tarvik {

namespace {

constexpr const char* kUsage =
    "usage: tarvik-cli preview|clean|update [--all] [--lists] [--marketing|--no-marketing]\n"
    "                  [--registry|--no-registry] [--json]";

// Calls `visit` with the place of each byte of `text` that a preview line may change (the
// separator, backslash and the control bytes up to it, a superset of those spelt out), in order,
// until it returns false. Sixteen bytes are looked at a time where the processor can.
template <typename Visit>
void ForEachMarkedByte(std::string_view text, Visit&& visit) {
    static_assert('\t' < FieldSeparator && '\n' < FieldSeparator && '\r' < FieldSeparator);
#if defined(__SSE2__)
    const auto marks = [](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i low =
            _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(FieldSeparator)), bytes);
        const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, backslash)));
    };
    const auto visitAll = [&](std::size_t at, unsigned mask) {
        for (; mask != 0; mask &= mask - 1) {
            if (!visit(at + static_cast<std::size_t>(std::countr_zero(mask)))) {
                return false;
            }
        }
        return true;
    };
    constexpr std::size_t kBlock = 16;
    std::size_t at = 0;
    for (; at + kBlock <= text.size(); at += kBlock) {
        if (!visitAll(at, marks(text.data() + at))) {
            return;
        }
    }
    if (at == text.size()) {
        return;
    }
    if (text.size() >= kBlock) {
        // The last sixteen bytes, less those already seen.
        const std::size_t from = text.size() - kBlock;
        visitAll(at, marks(text.data() + from) >> (at - from));
        return;
    }
    char padded[kBlock] = {};
    std::memcpy(padded, text.data(), text.size());
    visitAll(0, marks(padded) & ((1U << text.size()) - 1));
#else
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c <= static_cast<unsigned char>(FieldSeparator) || c == '\\') && !visit(i)) {
            return;
        }
    }
#endif
}

// A record as one preview line: the site ends at the first separator and the name at the
// second (name and value may hold the separator themselves), both become tabs, and backslash,
// tab, CR and LF are spelt out. Most records hold none of those four: they go in whole, and only
// their separators are changed in place.
void AppendTabEscapedRecord(std::string& out, std::string_view record) {
    const std::size_t base = out.size();
    out.append(record);
    int tabs = 0;  // separators that became tabs
    ForEachMarkedByte(record, [&](std::size_t i) {
        const char c = record[i];
        if (c == FieldSeparator) {
            if (tabs < 2) {
                out[base + i] = '\t';
                ++tabs;
            }
            return true;
        }
        if (c != '\\' && c != '\t' && c != '\r' && c != '\n') {
            return true;
        }
        // From the first byte spelt out on, byte by byte.
        out.resize(base + i);
        for (const char rest : record.substr(i)) {
            switch (rest) {
                case '\\':
                    out += "\\\\";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case FieldSeparator:
                    out += tabs < 2 ? '\t' : FieldSeparator;
                    ++tabs;
                    break;
                default:
                    out += rest;
            }
        }
        return false;
    });
    // A record short of separators has an empty name or value.
    for (; tabs < 2; ++tabs) {
        out += '\t';
    }
}

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

// Cookie values are bytes; a byte that is not part of valid UTF-8 is written as the code point
// of the same number so that every line stays valid JSON.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = c >= 0x80 ? Utf8SequenceLength(text, i) : 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        ++i;
    }
    out += '"';
}

}  // namespace

std::variant<CliOptions, UsageError> ParseCliArguments(int argc, const char* const* argv) {
    if (argc < 2) {
        return UsageError{kUsage};
    }
    CliOptions options;
    options.command = argv[1];
    if (options.command != "preview" && options.command != "clean" && options.command != "update") {
        return UsageError{"tarvik-cli: unknown command '" + options.command + "'\n" + kUsage};
    }
    for (int i = 2; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--all") {
            options.all = true;
        } else if (flag == "--lists") {
            options.all = false;
        } else if (flag == "--marketing" || flag == "--no-marketing") {
            options.marketing = flag == "--marketing";
        } else if (flag == "--registry" || flag == "--no-registry") {
            options.registry = flag == "--registry";
        } else if (flag == "--json") {
            options.json = true;
        } else {
            return UsageError{"tarvik-cli: unknown option '" + std::string(flag) + "'\n" + kUsage};
        }
    }
    return options;
}

std::string FormatRecord(std::string_view record, bool json) {
    std::string line;
    AppendFormattedRecord(line, record, json);
    return line;
}

void AppendFormattedRecord(std::string& line, std::string_view record, bool json) {
    if (!json) {
        AppendTabEscapedRecord(line, record);
        return;
    }
    // Name and value may hold the separator themselves: the site ends at the first one, the
    // name at the second.
    const auto first = record.find(FieldSeparator);
    const auto second = first == std::string_view::npos ? std::string_view::npos
                                                        : record.find(FieldSeparator, first + 1);
    const std::string_view site = record.substr(0, first);
    const std::string_view name = first == std::string_view::npos
                                      ? std::string_view()
                                      : record.substr(first + 1, second - first - 1);
    const std::string_view value =
        second == std::string_view::npos ? std::string_view() : record.substr(second + 1);

    line += "{\"site\":";
    AppendJsonString(line, site);
    line += ",\"name\":";
    AppendJsonString(line, name);
    line += ",\"value\":";
    AppendJsonString(line, value);
    line += '}';
}

namespace {

int RunSweep(const CliOptions& options, RegistryStore& store, std::ostream& out) {
    const StoredSweepOptions stored = ReadStoredSweepOptions(store);
    const bool all = options.all.value_or(stored.all);
    const bool marketing = options.marketing.value_or(stored.marketing);
    const bool registry = options.registry.value_or(stored.registry);
    if (options.command == "preview") {
        // Lines go out in blocks as the sweep finds them, so that a large preview is never held
        // whole.
        constexpr std::size_t kBlock = 64 * 1024;
        std::string block;
        block.reserve(kBlock + 4096);
        SweepCookies(marketing, registry, all, true, [&](std::string_view record) {
            AppendFormattedRecord(block, record, options.json);
            block += '\n';
            if (block.size() >= kBlock) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                block.clear();
            }
        });
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        return 0;
    }
    const int removed = DeleteCookies(marketing, registry, all);
    out << removed << " cookies removed\n" << std::flush;
    AddToCookieCount(store, removed);
    return 0;
}

// One status exchange, shown as the window would show it.
int RunUpdate(const std::shared_ptr<RegistryStore>& registry, std::ostream& out,
              std::ostream& err) {
    RegistryStore& store = *registry;
    StatusEnvironment environment;
    environment.registry = registry;
    environment.projectServer = ProjectServer(store);
    environment.dataFolder = DataFolder();
    environment.languageCode = Translate("lang");
    environment.onWriteFailure = [&err](const std::string& caption, const std::string& text) {
        err << caption << ": " << text << std::endl;
        std::exit(1);
    };
    const std::string reply = GetStatus(environment);

    bool noMessageOfTheDay = true;  // the form default
    try {
        noMessageOfTheDay = ReadBoolValue(store, kProgramKey, "noMOTD");
    } catch (const std::exception&) {
    }
    const StatusView view =
        EvaluateStatusReply(reply, VersionLabelText(), noMessageOfTheDay, StatusReplySalt(store));
    if (view.dataCorruption) {
        err << kDataCorruptionCaption << ": " << kDataCorruptionText << '\n';
        return 1;
    }
    out << view.counterText << '\n';
    if (view.message) {
        out << *view.message << '\n';
    }
    return view.noConnection ? 1 : 0;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const auto parsed = ParseCliArguments(argc, argv);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << usage->message << '\n';
        return 2;
    }
    const CliOptions& options = std::get<CliOptions>(parsed);

    const auto showError = [&err](const std::string& caption, const std::string& text) {
        err << caption << ": " << text << '\n';
    };
    if (!SetUpDataFolder(showError)) {
        return 1;
    }
    int status = 1;
    try {
        const std::shared_ptr<RegistryStore> store = OpenUserRegistry();
        status = options.command == "update" ? RunUpdate(store, out, err)
                                             : RunSweep(options, *store, out);
    } catch (const std::exception& error) {
        err << "tarvik-cli: " << error.what() << '\n';
        return 1;
    }
    out.flush();
    return out.good() ? status : 1;
}

}  // namespace tarvik
