#include "tests/support/tinyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace dravenlok::testing {
namespace {

bool Accepts(const std::string& address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Tinyproxy::Tinyproxy(std::string address, std::uint16_t port)
    : m_address(std::move(address)), m_port(port)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dravenlok-tinyproxy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("tinyproxy: cannot make a temporary folder");
    }
    m_folder = pattern;
    const std::filesystem::path config = m_folder / "tinyproxy.conf";
    std::ofstream(config) << "Port " << m_port << "\n"
                          << "Listen " << m_address << "\n"
                          << "Timeout 30\n"
                          << "LogFile \"" << (m_folder / "tinyproxy.log").string() << "\"\n"
                          << "LogLevel Info\n"
                          << "MaxClients 20\n"
                          << "Allow 127.0.0.0/8\n";

    // -d: stays in the foreground, so the process we started is the proxy.
    const std::string program = DRAVENLOK_TINYPROXY_PROGRAM;
    const std::string output = (m_folder / "output.txt").string();
    std::vector<std::string> words{program, "-d", "-c", config.string()};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::filesystem::remove_all(m_folder);
        throw std::runtime_error("tinyproxy: cannot start " + program);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts(m_address, m_port)) {
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (ended || std::chrono::steady_clock::now() > deadline) {
            if (!ended) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
            std::ifstream said(output);
            std::stringstream text;
            text << said.rdbuf();
            std::filesystem::remove_all(m_folder);
            throw std::runtime_error("tinyproxy did not start: " + text.str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Tinyproxy::~Tinyproxy()
{
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string Tinyproxy::Url() const
{
    return "http://" + m_address + ":" + std::to_string(m_port);
}

std::string Tinyproxy::Log() const
{
    std::ifstream file(m_folder / "tinyproxy.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace dravenlok::testing
