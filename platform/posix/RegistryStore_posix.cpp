/*
 * Keeps the user's registry as a REGEDIT4 text file. Every call reads and parses the whole file
 * into a Document of sections and named values, and DocumentKey gives one section the RegistryKey
 * interface. Transact holds an exclusive lock on a file beside the store while it reads, lets the
 * caller change one key and, only when something changed, serializes the whole Document and
 * replaces the file atomically. Lines the parser does not understand are dropped, and the old
 * bytes are first kept as a broken copy. Key and value names match regardless of ASCII case.
 */
#include "RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "SpecialFolders.h"

namespace tarvik {

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUserHive = "HKEY_CURRENT_USER";
// regedit wraps long hex data near this column.
constexpr std::size_t kHexWrapColumn = 76;

// Wraps the errno text in RegistryError, the one exception type this store's callers need to
// catch.
[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw RegistryError(what + ": " + std::strerror(error));
}

// Only A to Z fold, so names that differ in the case of non-ASCII letters count as different.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithName(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The explicit length 3 keeps the NUL in the set; a view built from the literal alone would end
// before it. A name holding one of these cannot be written on one line, so Set refuses it, and
// REG_SZ data holding one is written in hex.
bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

// "Software\\X" gives HKEY_CURRENT_USER\Software\X, and "" names the hive itself.
std::string FullKeyName(const std::string& keyPath) {
    return keyPath.empty() ? std::string(kUserHive) : std::string(kUserHive) + "\\" + keyPath;
}

// ---- the document -------------------------------------------------------------------------

struct NamedValue {
    // Empty for the key's default value, which is written as @.
    std::string name;
    RegistryValue value;
};

struct Section {
    std::string name;  // between the brackets, as written
    // In file order. Parse and Set keep at most one entry per name, ignoring case.
    std::vector<NamedValue> values;
};

struct Document {
    // One section per name, ignoring case, in the order the names first appeared.
    std::vector<Section> sections;
    // False when some line was not understood; such lines are left out.
    bool complete = true;
};

// ---- reading ------------------------------------------------------------------------------

std::vector<std::string_view> SplitLines(std::string_view text) {
    // Splits on LF and drops one CR before it, so CRLF files read the same. A single final newline
    // adds no empty line: "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A quoted text at the start of `text`: its content and what follows the closing quote.
// Only \\ and \" are escapes; any other backslash stands for itself.
std::optional<std::pair<std::string, std::string_view>> ReadQuoted(std::string_view text) {
    // Fails when there is no closing quote. Example: "a\\b"=x gives the content a\b and the rest
    // =x.
    if (text.empty() || text.front() != '"') {
        return std::nullopt;
    }
    std::string content;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            return std::make_pair(std::move(content), text.substr(i + 1));
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            content.push_back(text[++i]);
        } else {
            content.push_back(c);
        }
    }
    return std::nullopt;
}

// At most eight digits, so the number fits 32 bits. The whole text must be hex digits: "1f" gives
// 31, while "0x1f", "+1" and "" fail.
std::optional<std::uint32_t> ParseHexNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

// "xx,xx,...": one or two hex digits per byte, blanks around them, a closing comma allowed.
std::optional<std::string> ParseHexBytes(std::string_view list) {
    // Example: "01, 2,ff," gives three bytes, 01 02 ff. An empty list gives no bytes, while an
    // empty item, as in "01,,02", or three digits, as in "123", fails the whole list.
    std::string bytes;
    list = Trim(list);
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        const auto byte = ParseHexNumber(item);
        if (!byte || item.size() > 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
        if (comma == std::string_view::npos) {
            break;
        }
        list = Trim(list.substr(comma + 1));
    }
    return bytes;
}

bool IsStringType(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Accepts four forms. A quoted text with nothing after the closing quote gives REG_SZ. dword:
// takes up to eight hex digits. hex: gives REG_BINARY, and hex(n): any type number n, written in
// hex. Prefixes match regardless of case; anything else fails. Example: hex(2):01,00 gives type 2
// with the one data byte 01.
std::optional<RegistryValue> ParseData(std::string_view data) {
    data = Trim(data);
    RegistryValue value;
    if (!data.empty() && data.front() == '"') {
        auto quoted = ReadQuoted(data);
        if (!quoted || !Trim(quoted->second).empty()) {
            return std::nullopt;
        }
        return RegistryValue::Text(quoted->first);
    }
    if (StartsWithName(data, "dword:")) {
        const auto number = ParseHexNumber(data.substr(6));
        return number ? std::optional(RegistryValue::Dword(*number)) : std::nullopt;
    }
    std::string_view list;
    if (StartsWithName(data, "hex:")) {
        value.type = REG_BINARY;
        list = data.substr(4);
    } else if (StartsWithName(data, "hex(")) {
        const auto close = data.find("):");
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto type = ParseHexNumber(data.substr(4, close - 4));
        if (!type) {
            return std::nullopt;
        }
        value.type = *type;
        list = data.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(list);
    if (!bytes) {
        return std::nullopt;
    }
    // Text types carry their closing NUL in hex form.
    if (IsStringType(value.type) && !bytes->empty() && bytes->back() == '\0') {
        // Only one NUL goes, matching the one ValueLine appends, so hex(2):00,00 keeps a single
        // 00.
        bytes->pop_back();
    }
    value.data = std::move(*bytes);
    return value;
}

// The first section whose name matches, ignoring case; the search is linear.
Section* FindSection(Document& doc, std::string_view name) {
    for (Section& section : doc.sections) {
        if (SameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

NamedValue* FindValue(Section& section, std::string_view name) {
    for (NamedValue& value : section.values) {
        if (SameName(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

// Sections of the same name are merged and a later value replaces an earlier one, as an
// import into the registry would do.
Document Parse(std::string_view text) {
    Document doc;
    const std::vector<std::string_view> lines = SplitLines(text);
    // The first line that is neither blank nor a ;-comment must be REGEDIT4. Any other first line
    // marks the document incomplete and is then read as an ordinary line.
    bool headerChecked = false;
    // The section the next values go into. It is null before any section and after a deletion
    // header, so those values are dropped. It is re-pointed after every push_back, which may move
    // the sections.
    Section* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (i == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);
        }
        line = Trim(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (!headerChecked) {
            headerChecked = true;
            if (line == kHeader) {
                continue;
            }
            doc.complete = false;
        }
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = line.substr(1, line.size() - 2);
            current = nullptr;
            if (name.empty() || name.front() == '-') {
                // Key deletions belong to import files, not to a store.
                doc.complete = false;
                continue;
            }
            current = FindSection(doc, name);
            if (current == nullptr) {
                doc.sections.push_back(Section{std::string(name), {}});
                current = &doc.sections.back();
            }
            continue;
        }

        std::string name;
        std::string_view rest;
        if (line.front() == '@') {
            rest = line.substr(1);
        } else if (auto quoted = ReadQuoted(line)) {
            name = std::move(quoted->first);
            rest = quoted->second;
        } else {
            doc.complete = false;
            continue;
        }
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') {
            doc.complete = false;
            continue;
        }
        std::string data(Trim(rest.substr(1)));
        // Only hex data may continue onto more lines. While the data ends in a backslash, the
        // backslash goes and the next line, trimmed, is appended. i moves on, so that line is not
        // read again; this undoes ValueLine's wrapping.
        if (StartsWithName(data, "hex")) {
            while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
                data.pop_back();
                data += Trim(lines[++i]);
            }
        }
        auto value = ParseData(data);
        if (!value || current == nullptr) {
            doc.complete = false;
            continue;
        }
        // A repeated name replaces the data but keeps the spelling seen first.
        if (NamedValue* existing = FindValue(*current, name)) {
            existing->value = std::move(*value);
        } else {
            current->values.push_back(NamedValue{std::move(name), std::move(*value)});
        }
    }
    return doc;
}

// ---- writing ------------------------------------------------------------------------------

std::string Quote(std::string_view text) {
    // Escapes just the two characters ReadQuoted unescapes, so writing and then reading gives the
    // text back.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

void AppendHexByte(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xf]);
}

// The plain forms are used only where they read back the same: quoted text for a REG_SZ without
// line breaks or NUL, and dword: for a REG_DWORD of exactly four bytes. Everything else is hex,
// with the type number in lowercase hex without leading zeros, as in hex(2):, and string types get
// their closing NUL.
std::string ValueLine(const NamedValue& named) {
    const RegistryValue& value = named.value;
    std::string line = named.name.empty() ? "@=" : Quote(named.name) + "=";
    if (value.type == REG_SZ && !HasLineBreakOrNul(value.data)) {
        return line + Quote(value.data);
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        char digits[9];
        std::uint32_t number = 0;
        // The bytes are little-endian: 78 56 34 12 make 0x12345678, written as dword:12345678.
        for (int i = 3; i >= 0; --i) {
            number =
                (number << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
        }
        std::snprintf(digits, sizeof digits, "%08x", number);
        return line + "dword:" + digits;
    }
    if (value.type == REG_BINARY) {
        line += "hex:";
    } else {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%x", value.type);
        line += std::string("hex(") + digits + "):";
    }
    std::string bytes = value.data;
    if (IsStringType(value.type)) {
        bytes.push_back('\0');
    }
    // column counts the characters of the current output line. When a comma takes it past 76 and
    // more bytes follow, the line ends in a backslash and goes on indented by two blanks. Example:
    // after "@=hex:" (6 characters) each byte with its comma adds 3, so the first break comes
    // after the 24th byte, at column 78.
    std::size_t column = line.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        AppendHexByte(line, static_cast<unsigned char>(bytes[i]));
        column += 2;
        if (i + 1 < bytes.size()) {
            line.push_back(',');
            ++column;
            if (column > kHexWrapColumn) {
                line += "\\\n  ";
                column = 2;
            }
        }
    }
    return line;
}

// Every section is written, even one without values, so a key created empty stays. A blank line
// comes before each section header.
std::string Serialize(const Document& doc) {
    std::string out(kHeader);
    out += "\n";
    for (const Section& section : doc.sections) {
        out += "\n[" + section.name + "]\n";
        for (const NamedValue& value : section.values) {
            out += ValueLine(value) + "\n";
        }
    }
    return out;
}

// ---- one key of a document ----------------------------------------------------------------

class DocumentKey final : public RegistryKey {
public:
    // Holds a reference to the caller's Document and looks its section up again on each call, so
    // no pointer into the sections is kept between calls. changed_ tells Transact whether there is
    // anything to save.
    DocumentKey(Document& doc, std::string name) : doc_(doc), name_(std::move(name)) {}

    // The key exists when it has a section or a key below it has one.
    bool Exists() const {
        // As in the registry, a key with only subkeys exists: a section HKEY_CURRENT_USER\A\B
        // alone makes HKEY_CURRENT_USER\A exist.
        if (FindSection(doc_, name_) != nullptr) {
            return true;
        }
        const std::string below = name_ + "\\";
        for (const Section& section : doc_.sections) {
            if (StartsWithName(section.name, below)) {
                return true;
            }
        }
        return false;
    }

    // Ensure marks the document changed, so a key that create made is saved even when change sets
    // nothing.
    void Create() { Ensure(); }
    bool changed() const { return changed_; }

    std::optional<RegistryValue> Get(const std::string& name) const override {
        Section* section = FindSection(doc_, name_);
        if (section == nullptr) {
            return std::nullopt;
        }
        const NamedValue* value = FindValue(*section, name);
        return value != nullptr ? std::optional(value->value) : std::nullopt;
    }

    // Setting the same type and data again leaves changed_ alone, so Transact writes nothing. A
    // name with a line break or NUL throws before the key is touched.
    void Set(const std::string& name, const RegistryValue& value) override {
        if (HasLineBreakOrNul(name)) {
            throw RegistryError("The value name \"" + name + "\" cannot be stored in " + name_);
        }
        Section& section = Ensure();
        if (NamedValue* existing = FindValue(section, name)) {
            if (existing->value.type != value.type || existing->value.data != value.data) {
                existing->value = value;
                changed_ = true;
            }
            return;
        }
        section.values.push_back(NamedValue{name, value});
        changed_ = true;
    }

    bool Remove(const std::string& name) override {
        // A missing key or a missing name gives false and marks no change. Names are unique, so
        // the first match is the only one.
        Section* section = FindSection(doc_, name_);
        if (section == nullptr) {
            return false;
        }
        for (auto it = section->values.begin(); it != section->values.end(); ++it) {
            if (SameName(it->name, name)) {
                section->values.erase(it);
                changed_ = true;
                return true;
            }
        }
        return false;
    }

private:
    Section& Ensure() {
        if (Section* section = FindSection(doc_, name_)) {
            return *section;
        }
        doc_.sections.push_back(Section{name_, {}});
        changed_ = true;
        return doc_.sections.back();
    }

    Document& doc_;
    std::string name_;
    bool changed_ = false;
};

// ---- files --------------------------------------------------------------------------------

std::string FolderOf(const std::string& path) {
    // "registry.reg" gives ".", "/x" gives "/", and "/a/b/c" gives "/a/b".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    // ENOENT and ENOTDIR mean there is no file, which reads as an empty store. Any other failure,
    // such as missing permission, throws. Reads cut short by a signal are retried.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        ThrowErrno(errno, "Cannot read " + path);
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            ThrowErrno(error, "Cannot read " + path);
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Creates the folder and its missing parents, readable by the owner only.
void CreateFolders(const std::string& folder) {
    // Tries each prefix that ends before a slash, then the whole path: "/a/b" tries "/a", then
    // "/a/b". Existing folders are skipped and keep their mode. EEXIST covers a folder another
    // process made in between.
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/') {
            continue;
        }
        const std::string prefix = folder.substr(0, end);
        if (PathExists(prefix)) {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            ThrowErrno(errno, "Cannot create the folder " + prefix);
        }
    }
}

// An exclusive lock on a file beside the store. Each lock has its own open file, so it also
// holds apart the threads of one process.
class FileLock {
public:
    // The lock file is created with mode 0600 when missing. flock is retried when a signal
    // interrupts it, and closing the descriptor in the destructor releases the lock.
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            ThrowErrno(errno, "Cannot open the lock file " + path);
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                ThrowErrno(error, "Cannot lock " + path);
            }
        }
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Second resolution, so copies made within one second rely on KeepBrokenCopy's -2, -3 suffixes.
std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Turns the std::system_error of the atomic write into RegistryError with the same message, so
// Transact throws one type.
void Save(const std::string& path, const std::string& bytes) {
    try {
        WriteFileAtomically(path, bytes);
    } catch (const std::system_error& e) {
        throw RegistryError(e.what());
    }
}

// A file with lines we do not understand is about to be replaced: keep it for the user.
void KeepBrokenCopy(const std::string& path, const std::string& bytes) {
    // The copy is written atomically too. If that fails, Transact throws before the store file is
    // replaced.
    const std::string base = path + ".broken-" + Timestamp();
    std::string copy = base;
    for (int n = 2; PathExists(copy); ++n) {
        copy = base + "-" + std::to_string(n);
    }
    Save(copy, bytes);
    std::fprintf(stderr, "Tarvik: %s could not be read completely; a copy was kept as %s\n",
                 path.c_str(), copy.c_str());
}

class FileRegistryStore final : public RegistryStore {
public:
    explicit FileRegistryStore(std::string path) : path_(std::move(path)) {}

    // The file is only ever replaced whole, so a read needs no lock.
    std::optional<RegistryValue> Read(const std::string& keyPath,
                                      const std::string& name) override {
        // A missing file is an empty store. The parsed document is local and Get adds no section,
        // so a Read never writes anything.
        RequirePath();
        const auto bytes = ReadWholeFile(path_);
        if (!bytes) {
            return std::nullopt;
        }
        Document doc = Parse(*bytes);
        return DocumentKey(doc, FullKeyName(keyPath)).Get(name);
    }

    bool Transact(const std::string& keyPath, bool create,
                  const std::function<void(RegistryKey&)>& change) override {
        RequirePath();
        // A key name with a line break or NUL could not be written as a section header, so
        // creating one throws before any file is touched.
        if (create && HasLineBreakOrNul(keyPath)) {
            throw RegistryError("The key name \"" + keyPath + "\" cannot be stored in " + path_);
        }
        // Without a file no key exists; a read-only change then creates nothing.
        if (!create && !PathExists(path_)) {
            return false;
        }
        // The lock file sits beside the store, so its folder must exist before the lock opens.
        CreateFolders(FolderOf(path_));
        const FileLock lock(path_ + ".lock");

        // The file is read under the lock, so the change applies to the latest saved state and no
        // other Transact's changes are lost.
        const auto bytes = ReadWholeFile(path_);
        Document doc = bytes ? Parse(*bytes) : Document{};
        DocumentKey key(doc, FullKeyName(keyPath));
        if (!key.Exists()) {
            if (!create) {
                return false;
            }
            key.Create();
        }
        // If change throws, the exception passes through the destructors: the lock is released and
        // nothing is saved.
        change(key);
        // When nothing changed, there is no write and no broken copy, even for an incomplete file.
        if (!key.changed()) {
            return true;
        }
        if (bytes && !doc.complete) {
            KeepBrokenCopy(path_, *bytes);
        }
        // The whole document is rewritten, without the lines that were not understood.
        Save(path_, Serialize(doc));
        return true;
    }

private:
    // path_ is empty when OpenUserRegistry found no configuration folder; every call then throws.
    void RequirePath() const {
        if (path_.empty()) {
            throw RegistryError("There is no home folder to keep the settings in");
        }
    }

    std::string path_;
};

}  // namespace

// Nothing is opened yet; the file is first touched by a Read or a Transact.
std::unique_ptr<RegistryStore> OpenRegistryFile(const std::string& path) {
    return std::make_unique<FileRegistryStore>(path);
}

std::unique_ptr<RegistryStore> OpenUserRegistry() {
    const std::string folder = UserConfigFolder();
    return OpenRegistryFile(folder.empty() ? std::string()
                                           : folder + "/TheTarvikProject/registry.reg");
}

}  // namespace tarvik
