// Runs every case of a table through the reference engine (the "oracle" program) and through
// PatternMatcher, and reports each case on which the two disagree.
//
//   matcher-oracle-comparison ORACLE TABLE
//
// Table lines, fields separated by one TAB:
//   case  PATTERN SUBJECT                      both engines must give the same result
//   known PATTERN SUBJECT EXPECTED REASON      a known difference: ours must give EXPECTED
//   cross                                      then "p PATTERN" and "s SUBJECT" lines, then
//   end                                        "end": every pattern against every subject
// A field is taken byte for byte, except that "%HH" stands for the byte with hex code HH (so "%"
// itself is "%25") and a field of exactly "" is the empty string. EXPECTED is "MATCH pos len",
// "NOMATCH" or "ERROR". Lines starting with "#" and empty lines are ignored.
//
// Only whether a pattern fails and where the first match lies are compared; the wording of
// error messages is not.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PatternMatcher.h"

// Passed to posix_spawn, so the oracle inherits this process's environment.
extern char** environ;

namespace tarvik {
namespace {

// The oracle has no timeout of its own; the table holds no exponential cases, so this only
// guards against a hung run.
constexpr auto kOracleTimeout = std::chrono::seconds(120);

// The result of one engine on one case; Crash and Timeout come only from oracle runs.
struct Outcome {
    enum class Kind { Match, NoMatch, Error, Crash, Timeout };
    Kind kind = Kind::NoMatch;
    std::size_t position = 0;
    std::size_t length = 0;
    std::string detail;  // the error message

    // Kinds must agree, and for Match the position and length too. The Error detail is ignored, so
    // differently worded errors count as the same result.
    bool SameResult(const Outcome& other) const {
        if (kind != other.kind) {
            return false;
        }
        return kind != Kind::Match || (position == other.position && length == other.length);
    }
};

struct Case {
    // For cross cases this is the line of their "end".
    int line = 0;
    std::string pattern;
    std::string subject;
    std::optional<Outcome> expected;  // set for a known difference
    std::string reason;
};

std::string Describe(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::Match:
            return "MATCH " + std::to_string(outcome.position) + " " +
                   std::to_string(outcome.length);
        case Outcome::Kind::NoMatch:
            return "NOMATCH";
        case Outcome::Kind::Error:
            return "ERROR " + outcome.detail;
        case Outcome::Kind::Crash:
            return "CRASH";
        case Outcome::Kind::Timeout:
            return "TIMEOUT";
    }
    // Reached only for a value outside the enum.
    return {};
}

// Printable form of a byte string: control bytes, bytes above 0x7E and "%" as %HH.
std::string Visible(std::string_view bytes) {
    // The empty string prints as "" with nothing between the quotes, which is also the table's
    // form of the empty field. A tab prints as "%09".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '%') {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xf];
        } else {
            text += c;
        }
    }
    return text + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // -1 marks a character that is not a hex digit.
    return -1;
}

std::string DecodeField(const std::string& field, int line) {
    // Only a field that is exactly two quotes is empty, so a field of two quote bytes must be
    // written "%22%22".
    if (field == "\"\"") {
        return {};
    }
    std::string bytes;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        // A "%" lacking two hex digits after it, such as a trailing "%" or "%4", throws. Example:
        // "a%09b" decodes to a, tab, b.
        const int high = i + 1 < field.size() ? HexDigit(field[i + 1]) : -1;
        const int low = i + 2 < field.size() ? HexDigit(field[i + 2]) : -1;
        if (high < 0 || low < 0) {
            throw std::runtime_error("line " + std::to_string(line) + ": bad %HH escape");
        }
        bytes += static_cast<char>(high * 16 + low);
        // Together with the loop's ++i this skips both digits.
        i += 2;
    }
    return bytes;
}

Outcome ParseExpected(const std::string& text, int line) {
    Outcome outcome;
    std::istringstream words(text);
    std::string kind;
    words >> kind;
    // MATCH needs both numbers, so "MATCH 3" throws; words after the expected ones are ignored.
    // ERROR takes no message, since messages are never compared.
    if (kind == "MATCH" && words >> outcome.position >> outcome.length) {
        outcome.kind = Outcome::Kind::Match;
    } else if (kind == "NOMATCH") {
        outcome.kind = Outcome::Kind::NoMatch;
    } else if (kind == "ERROR") {
        outcome.kind = Outcome::Kind::Error;
    } else {
        throw std::runtime_error("line " + std::to_string(line) + ": bad expected result");
    }
    return outcome;
}

// Always returns at least one field and keeps empty ones: "a\t\tb" gives "a", "", "b". When no tab
// is left, tab - start is so large that substr takes the rest.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::vector<Case> ReadTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the table " + path);
    }
    std::vector<Case> cases;
    std::vector<std::string> crossPatterns;
    std::vector<std::string> crossSubjects;
    bool inCross = false;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // A trailing CR is dropped, so tables with CRLF endings read the same.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        const std::vector<std::string> fields = SplitTabs(text);
        // fields[0] always exists, because SplitTabs returns at least one field.
        const std::string& keyword = fields[0];
        // need() demands an exact field count, so extra tabs are an error.
        const auto need = [&](std::size_t count) {
            if (fields.size() != count) {
                throw std::runtime_error("line " + std::to_string(line) + ": expected " +
                                         std::to_string(count) + " fields");
            }
        };
        if (keyword == "case") {
            need(3);
            cases.push_back(
                {line, DecodeField(fields[1], line), DecodeField(fields[2], line), {}, {}});
        } else if (keyword == "known") {
            need(5);
            cases.push_back({line, DecodeField(fields[1], line), DecodeField(fields[2], line),
                             ParseExpected(fields[3], line), fields[4]});
        } else if (keyword == "cross" && !inCross) {
            need(1);
            inCross = true;
            crossPatterns.clear();
            crossSubjects.clear();
        } else if (keyword == "p" && inCross) {
            need(2);
            crossPatterns.push_back(DecodeField(fields[1], line));
        } else if (keyword == "s" && inCross) {
            need(2);
            crossSubjects.push_back(DecodeField(fields[1], line));
        } else if (keyword == "end" && inCross) {
            need(1);
            inCross = false;
            // The product is added pattern by pattern, each case tagged with the line of "end".
            for (const std::string& pattern : crossPatterns) {
                for (const std::string& subject : crossSubjects) {
                    cases.push_back({line, pattern, subject, {}, {}});
                }
            }
        } else {
            throw std::runtime_error("line " + std::to_string(line) + ": unknown line kind");
        }
    }
    if (inCross) {
        throw std::runtime_error("the table ends inside a cross block");
    }
    return cases;
}

// Two lower-case hex digits per byte, so any pattern or subject, tab and newline included, fits on
// one protocol line; an empty string gives an empty field.
std::string Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

class TemporaryFile {
public:
    TemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                "/matcher-oracle-XXXXXX";
        // mkstemp creates the file and rewrites the XXXXXX in path_ in place. The descriptor is
        // closed at once because only the path is used.
        const int fd = mkstemp(path_.data());
        if (fd < 0) {
            throw std::runtime_error("cannot create a temporary file");
        }
        close(fd);
    }
    // Copying is deleted, so each file is removed exactly once, when its owner is destroyed.
    ~TemporaryFile() { std::remove(path_.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct OracleRun {
    std::vector<std::string> lines;
    bool crashed = false;
    bool timedOut = false;
};

// One run of the oracle over `input`, a file of protocol lines.
OracleRun RunOracleOnce(const std::string& oracle, const std::string& input) {
    TemporaryFile output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin reads `input` and its stdout truncates `output`; stderr is inherited.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.path().c_str(), O_WRONLY | O_TRUNC, 0);
    // Unbuffered, so that the lines before a crash are not lost with it.
    std::string program = oracle;
    std::string unbuffered = "-u";
    char* argv[] = {program.data(), unbuffered.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn uses the path as given, without a PATH search.
    const int failed = posix_spawn(&pid, oracle.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start the oracle " + oracle);
    }

    OracleRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kOracleTimeout;
    // Polls every 5 ms without blocking. Past the deadline the child is killed and then reaped
    // with a blocking waitpid, so no zombie remains.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Any end other than a clean exit with status 0 counts as a crash, but a timed-out run is not
    // also marked crashed.
    run.crashed = !run.timedOut && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Lines written before a crash or timeout are still read.
    std::ifstream in(output.path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        run.lines.push_back(line);
    }
    return run;
}

Outcome ParseOracleLine(const std::string& line) {
    Outcome outcome;
    // A malformed number after "MATCH " leaves position or length at 0 without an error.
    if (line.rfind("MATCH ", 0) == 0) {
        outcome.kind = Outcome::Kind::Match;
        std::istringstream words(line.substr(6));
        words >> outcome.position >> outcome.length;
    } else if (line == "NOMATCH") {
        outcome.kind = Outcome::Kind::NoMatch;
    } else if (line.rfind("ERROR ", 0) == 0) {
        outcome.kind = Outcome::Kind::Error;
        outcome.detail = line.substr(6);
    } else {
        throw std::runtime_error("unexpected oracle output: " + line);
    }
    return outcome;
}

// The oracle's results for every case. A case that crashes it (the reference engine overflows
// its stack on some loops) is marked and the oracle restarted at the next case.
std::vector<Outcome> RunOracle(const std::string& oracle, const std::vector<Case>& cases) {
    // Each run is fed the cases not yet answered and must print exactly one line per case, in
    // order. If a failed run stops short, the next case is marked Crash or Timeout and the oracle
    // restarts after it. Example: with 10 cases and 3 lines before a crash, cases 0 to 2 come from
    // the lines, case 3 is Crash, and the next run starts at case 4.
    std::vector<Outcome> results;
    while (results.size() < cases.size()) {
        TemporaryFile input;
        {
            std::ofstream out(input.path(), std::ios::binary);
            for (std::size_t i = results.size(); i < cases.size(); ++i) {
                out << Hex(cases[i].pattern) << '\t' << Hex(cases[i].subject) << '\n';
            }
        }
        const OracleRun run = RunOracleOnce(oracle, input.path());
        for (const std::string& line : run.lines) {
            // Lines beyond the case count are dropped.
            if (results.size() < cases.size()) {
                results.push_back(ParseOracleLine(line));
            }
        }
        if (results.size() < cases.size()) {
            if (!run.crashed && !run.timedOut) {
                throw std::runtime_error("the oracle ended early without an error");
            }
            Outcome lost;
            lost.kind = run.timedOut ? Outcome::Kind::Timeout : Outcome::Kind::Crash;
            results.push_back(lost);
        }
    }
    return results;
}

Outcome RunOurs(PatternMatcher& matcher, const Case& c) {
    // Stays NoMatch unless a match is found or a PatternError is caught.
    Outcome outcome;
    try {
        if (const auto match = matcher.FirstMatch(c.pattern, c.subject)) {
            outcome.kind = Outcome::Kind::Match;
            outcome.position = match->position;
            outcome.length = match->length;
        }
    } catch (const PatternError& error) {
        outcome.kind = Outcome::Kind::Error;
        outcome.detail = error.what();
    }
    return outcome;
}

// The N of a message ending in " (pos N)", or none.
std::optional<std::size_t> ErrorPosition(const std::string& message) {
    const std::size_t at = message.rfind(" (pos ");
    // The npos test runs first, so back() is never reached on an empty message. For "bad (pos
    // 12)", stoul reads 12 and stops at ")".
    if (at == std::string::npos || message.back() != ')') {
        return std::nullopt;
    }
    return std::stoul(message.substr(at + 6));
}

int Compare(const std::string& oracle, const std::string& table, bool verbose) {
    const std::vector<Case> cases = ReadTable(table);
    const std::vector<Outcome> reference = RunOracle(oracle, cases);
    PatternMatcher matcher;

    int disagreements = 0;
    int known = 0;
    int positionsDiffer = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome ours = RunOurs(matcher, c);
        const std::string where = "line " + std::to_string(c.line) + ": pattern " +
                                  Visible(c.pattern) + " subject " + Visible(c.subject);
        // Known differences are checked against EXPECTED, not the oracle. In verbose mode a note
        // is printed when the reference now agrees with ours.
        if (c.expected) {
            ++known;
            if (!ours.SameResult(*c.expected)) {
                ++disagreements;
                std::cout << where << ": known difference (" << c.reason << "), expected "
                          << Describe(*c.expected) << ", ours " << Describe(ours) << '\n';
            } else if (verbose && ours.SameResult(reference[i])) {
                std::cout << where << ": marked as a known difference, but the reference agrees"
                          << '\n';
            }
            continue;
        }
        if (!ours.SameResult(reference[i])) {
            ++disagreements;
            std::cout << where << ": reference " << Describe(reference[i]) << ", ours "
                      << Describe(ours) << '\n';
            continue;
        }
        // Both outcomes are errors here, since SameResult matched their kinds. Differing positions
        // are counted and shown only in verbose mode; they never fail the run.
        if (ours.kind == Outcome::Kind::Error &&
            ErrorPosition(ours.detail) != ErrorPosition(reference[i].detail)) {
            ++positionsDiffer;
            if (verbose) {
                std::cout << where << ": error positions differ: reference "
                          << Describe(reference[i]) << ", ours " << Describe(ours) << '\n';
            }
        }
    }
    std::cout << cases.size() << " cases, " << known << " known differences, " << disagreements
              << " disagreements; error positions differ in " << positionsDiffer << " cases\n";
    // Exit status 1 on any disagreement.
    return disagreements == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tarvik

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // "-v" is recognised only as the first argument.
    const bool verbose = !args.empty() && args.front() == "-v";
    if (verbose) {
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::cerr << "usage: matcher-oracle-comparison [-v] ORACLE TABLE\n";
        return 2;
    }
    // An oracle that cannot be executed gets a setup hint instead of a spawn error.
    if (access(args[0].c_str(), X_OK) != 0) {
        std::cerr << "The reference engine " << args[0]
                  << " is missing: it is built by the BuildRegexOracle test, which needs the "
                     "Free Pascal compiler (fp-compiler and fp-units-base, see "
                     "scripts/setup.sh).\n";
        return 1;
    }
    try {
        // Table or oracle failures become exit status 1 with the message; wrong usage gives 2.
        return tarvik::Compare(args[0], args[1], verbose);
    } catch (const std::exception& error) {
        std::cerr << "matcher-oracle-comparison: " << error.what() << '\n';
        return 1;
    }
}
