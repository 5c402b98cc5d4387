/*
 * Starts the project server script under python3 as a child process, reads the port it reports as
 * the first line of its standard output through a pipe, and stops it with SIGTERM and a wait when
 * the object is destroyed. started() is false when the pipe or the spawn failed, and port() is 0
 * when no number could be read.
 */
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

extern char** environ;

namespace tarvik::test {

// The reference project server on a free port, ended when the object goes.
class ProjectServerProcess {
public:
    // `script` is tools/project-server/project-server.py; `options` its further arguments.
    ProjectServerProcess(const std::string& script, std::vector<std::string> options) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        // Port 0 lets the server choose its port; ReadPort then picks up the one it prints.
        std::vector<std::string> words = {"python3", script, "--port", "0"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            // argv points into words, so words must stay alive until the spawn.
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const int failed = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (failed != 0) {
            pid_ = -1;
        } else {
            port_ = ReadPort(pipeFds[0]);
        }
        ::close(pipeFds[0]);
    }
    ~ProjectServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ProjectServerProcess(const ProjectServerProcess&) = delete;
    ProjectServerProcess& operator=(const ProjectServerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // The first line of its output, once it listens.
    static int ReadPort(int fd) {
        std::string line;
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts at most 30 seconds. The loop ends at the first newline, a timeout, end
        // of file or a read error.
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1) {
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        try {
            // stoi reads the leading digits, so "8123\n" gives 8123; text with no number gives 0.
            return std::stoi(line);
        } catch (const std::exception&) {
            return 0;
        }
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace tarvik::test
