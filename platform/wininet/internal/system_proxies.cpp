#include "platform/wininet/internal/system_proxies.h"

#include <proxy.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

#include "platform/win32/waiting.h"
#include "platform/wininet/internal/settings.h"
#include "platform/wininet/testing.h"

namespace dravenlok::wininet {
namespace {

struct ProxyFactoryDeleter {
    void operator()(pxProxyFactory* factory) const noexcept { px_proxy_factory_free(factory); }
};
struct ProxyListDeleter {
    void operator()(char** list) const noexcept { px_proxy_factory_free_proxies(list); }
};
using ProxyFactoryPtr = std::unique_ptr<pxProxyFactory, ProxyFactoryDeleter>;
using ProxyListPtr = std::unique_ptr<char*, ProxyListDeleter>;

// Threads that ask libproxy, alive now (idle, asking, or left behind by a
// session that closed while its question ran).
std::atomic<std::size_t> g_queryThreads{0};

const std::vector<std::string>& Direct()
{
    static const std::vector<std::string> direct{"direct://"};
    return direct;
}

std::vector<std::string> Ask(pxProxyFactory* factory, const std::string& url)
{
    if (factory == nullptr) {
        return Direct();
    }
    const ProxyListPtr list(px_proxy_factory_get_proxies(factory, url.c_str()));
    std::vector<std::string> answer;
    for (char** entry = list.get(); entry != nullptr && *entry != nullptr; ++entry) {
        answer.emplace_back(*entry);
    }
    return answer.empty() ? Direct() : answer;
}

// One factory for the whole process, never asked: it keeps libproxy's
// modules and the libraries they bring (JavaScriptCore, for PAC scripts)
// loaded. Without it every session's factory loads them afresh (some 20 ms)
// and unloads them when it goes, and a thread that ran a PAC script then
// ends by calling JavaScriptCore's thread-exit hooks in unloaded code. It
// is never released, not even at exit: JavaScriptCore's own threads, and a
// question left running by a closed session, may still be in that code.
void KeepModulesLoaded()
{
    static const auto* const anchor = new ProxyFactoryPtr(px_proxy_factory_new());
    (void)anchor;
}

}  // namespace

// The thread that owns the session's libproxy factory and asks it, one
// question at a time. libproxy's calls block (a PAC fetch has no time-out of
// its own), so callers wait for an answer only as long as they choose.
struct SystemProxies::Worker {
    struct Question {
        std::string url;
        bool answered = false;
        std::vector<std::string> answer;
    };

    std::mutex mutex;
    std::condition_variable asked;     // a question came, or the session went
    std::condition_variable answered;  // some question has its answer
    std::deque<std::shared_ptr<Question>> questions;
    bool stopping = false;
    bool busy = true;  // inside libproxy (making the factory counts)
    std::thread thread;

    // Runs on the thread; `self` keeps the worker alive when the session
    // has let go of a thread stuck in libproxy.
    static void Run(std::shared_ptr<Worker> self)
    {
        self->Serve();
        self.reset();
        --g_queryThreads;
    }

    void Serve()
    {
        // Made here: with GNOME's settings libproxy starts a helper process
        // and reads from it, which may take a while too.
        KeepModulesLoaded();
        ProxyFactoryPtr factory(px_proxy_factory_new());
        std::unique_lock lock(mutex);
        busy = false;
        for (;;) {
            asked.wait(lock, [this] { return stopping || !questions.empty(); });
            if (stopping) {
                break;
            }
            const std::shared_ptr<Question> question = questions.front();
            questions.pop_front();
            busy = true;
            lock.unlock();
            std::vector<std::string> answer = Ask(factory.get(), question->url);
            lock.lock();
            busy = false;
            question->answer = std::move(answer);
            question->answered = true;
            answered.notify_all();
        }
        lock.unlock();
        factory.reset();
    }
};

SystemProxies::~SystemProxies()
{
    if (!m_worker) {
        return;
    }
    {
        // An idle thread ends at once; one inside libproxy is left to finish
        // on its own (it holds the worker), so closing a session never waits
        // for a PAC server. Detached under the lock: the thread needs it
        // before it can end.
        const std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
        m_worker->questions.clear();
        if (m_worker->busy) {
            m_worker->thread.detach();
        }
    }
    m_worker->asked.notify_all();
    if (m_worker->thread.joinable()) {
        m_worker->thread.join();
    }
}

std::optional<std::vector<std::string>> SystemProxies::For(const std::string& url,
                                                           std::chrono::milliseconds limit)
{
    std::shared_ptr<Worker> worker;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_worker) {
            if (g_queryThreads.fetch_add(1) >= kMaxProxyQueryThreads) {
                --g_queryThreads;
                return Direct();
            }
            auto made = std::make_shared<Worker>();
            try {
                made->thread = std::thread(&Worker::Run, made);
            } catch (const std::system_error&) {
                --g_queryThreads;
                return Direct();
            }
            m_worker = std::move(made);
        }
        worker = m_worker;
    }
    auto question = std::make_shared<Worker::Question>();
    question->url = url;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    waiting::Wait wait;
    std::unique_lock lock(worker->mutex);
    worker->questions.push_back(question);
    worker->asked.notify_one();
    while (!question->answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // Not answered in time: forget the question if it has not started.
            std::erase(worker->questions, question);
            return Direct();
        }
        const int slice = wait.TimeToTurn(static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (worker->answered.wait_for(lock, std::chrono::milliseconds(slice),
                                      [&] { return question->answered; })) {
            break;
        }
        // The user interface's turn runs without the lock: the worker needs
        // it to hand over its answer.
        lock.unlock();
        const bool cancelled = wait.TakeTurn();
        lock.lock();
        if (cancelled && !question->answered) {
            std::erase(worker->questions, question);
            return std::nullopt;
        }
    }
    return std::move(question->answer);
}

std::size_t testing::ProxyQueryThreads()
{
    return g_queryThreads.load();
}

}  // namespace dravenlok::wininet
