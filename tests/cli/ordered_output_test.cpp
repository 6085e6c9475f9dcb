// The output of jobs run side by side: written in job order with standard output and standard
// error pieces in their order, a job over its limit waits for its turn, and nothing waits on a
// job whose turn it is.
#include "cli/ordered_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace sjgrep {
namespace {

// Every byte written, in the order it reached the target, with a mark where the stream changes
// ("<o>" standard output, "<e>" standard error, "<x>" standard error written exactly). Pieces
// are not marked off: a job's held pieces may reach the target joined.
class log_channel final : public output_channel {
  public:
    bool out(const char* bytes, std::size_t count) override {
        add("<o>", std::string(bytes, count));
        return true;
    }
    void err(const char* bytes, std::size_t count) override {
        add("<e>", std::string(bytes, count));
    }
    void err_exact(const char* bytes, std::size_t count) override {
        add("<x>", std::string(bytes, count));
    }
    bool unwritable() const override { return false; }

    std::string text() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // What the log holds after these pieces (the expected log of a test).
    void add(const std::string& stream, const std::string& bytes) {
        std::lock_guard lock(mutex_);
        if (stream != last_) log_ += stream;
        last_ = stream;
        log_ += bytes;
    }

  private:
    std::mutex mutex_;
    std::string log_;
    std::string last_;
};

// Returns once `done` is set, or after a while: for the checks that a thread has not gone on.
bool becomes_true(const std::atomic<bool>& done, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
}

TEST(OrderedOutput, JobsAreWrittenInTheirOrderWhateverOrderTheyRunIn) {
    log_channel target;
    ordered_output order(target, output_limits{});
    job_channel first(order), second(order), third(order);
    first.begin(0);
    second.begin(1);
    third.begin(2);
    third.out("c1", 2);
    third.end();
    second.err("b1", 2);
    second.out("b2", 2);
    EXPECT_EQ(target.text(), "");
    first.out("a1", 2);  // its turn: straight through
    EXPECT_EQ(target.text(), "<o>a1");
    first.err_exact("a2", 2);
    first.end();  // the second's held pieces go when it writes or ends
    EXPECT_EQ(target.text(), "<o>a1<x>a2");
    second.out("b3", 2);
    EXPECT_EQ(target.text(), "<o>a1<x>a2<e>b1<o>b2b3");
    second.end();  // the third ended before its turn: written now
    EXPECT_EQ(target.text(), "<o>a1<x>a2<e>b1<o>b2b3c1");
}

TEST(OrderedOutput, AJobOverItsLimitWaitsForItsTurn) {
    log_channel target;
    ordered_output order(target, output_limits{4, 1 << 20});
    job_channel first(order), second(order);
    first.begin(0);
    second.begin(1);
    std::atomic<bool> second_wrote{false};
    std::thread later([&] {
        second.out("1234", 4);  // within the limit: held
        second.out("5", 1);     // over it: waits
        second_wrote = true;
        second.end();
    });
    EXPECT_FALSE(becomes_true(second_wrote, std::chrono::milliseconds(50)));
    EXPECT_EQ(target.text(), "");
    first.out("a", 1);
    first.end();
    later.join();
    EXPECT_EQ(target.text(), "<o>a12345");
}

TEST(OrderedOutput, EndedJobsOverTheirLimitWaitToo) {
    log_channel target;
    ordered_output order(target, output_limits{1 << 20, 3});
    job_channel first(order), second(order), third(order);
    first.begin(0);
    second.begin(1);
    third.begin(2);
    third.out("cc", 2);
    third.end();  // 2 bytes kept: within the limit
    std::atomic<bool> second_ended{false};
    std::thread later([&] {
        second.out("bb", 2);
        second.end();  // 4 bytes would be kept: waits for its turn
        second_ended = true;
    });
    EXPECT_FALSE(becomes_true(second_ended, std::chrono::milliseconds(50)));
    first.end();
    later.join();
    EXPECT_EQ(target.text(), "<o>bbcc");
}

// Many threads take numbered jobs and write random pieces; with small limits most writes wait.
// The target must see every job's pieces whole and in job order.
TEST(OrderedOutput, ManyThreadsAndSmallLimitsKeepTheOrder) {
    constexpr int jobs = 400;
    constexpr int threads = 8;
    for (const output_limits limits :
         {output_limits{}, output_limits{16, 40}, output_limits{0, 0}}) {
        log_channel target;
        ordered_output order(target, limits);
        // Each job's pieces: (stream, bytes).
        std::vector<std::vector<std::pair<std::string, std::string>>> written(jobs);
        std::atomic<int> next_job{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                job_channel channel(order);
                std::mt19937 random(static_cast<unsigned>(t));
                for (int job = next_job++; job < jobs; job = next_job++) {
                    channel.begin(static_cast<std::uint64_t>(job));
                    const int pieces = static_cast<int>(random() % 5);
                    for (int p = 0; p < pieces; ++p) {
                        const std::string piece = std::to_string(job) + "." + std::to_string(p) +
                                                  std::string(random() % 30, '-');
                        const bool to_err = random() % 4 == 0;
                        if (to_err) {
                            channel.err(piece.data(), piece.size());
                        } else {
                            channel.out(piece.data(), piece.size());
                        }
                        written[job].emplace_back(to_err ? "<e>" : "<o>", piece);
                    }
                    channel.end();
                }
            });
        }
        for (std::thread& w : workers)
            w.join();
        log_channel expected;
        for (const auto& pieces : written) {
            for (const auto& [stream, bytes] : pieces)
                expected.add(stream, bytes);
        }
        EXPECT_EQ(target.text(), expected.text());
    }
}

}  // namespace
}  // namespace sjgrep
