#pragma once
// PNG encoding of captured frames on worker threads, so that compression does not hold back
// rendering. A fixed set of frame buffers circulates between the show's thread, which reads
// frames back into them, and the workers, which encode and write them.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameWriter {
public:
    ~FrameWriter();

    void start(int width, int height, int threads);

    // A free buffer of width x height RGB pixels, bottom row first (waits while all are busy).
    std::vector<unsigned char>& acquire();
    // Hands the buffer last acquired to the workers, to be written to path.
    void submit(const std::string& path);

    // Waits until everything submitted is written and stops the workers. False with the first
    // failure's reason when something could not be written (a worker that ran out of memory
    // writing a frame included).
    bool finish(std::string& error);
    // True once a write failed (the show then stops capturing; frames still waiting are
    // dropped, so that nothing is written after the failure).
    bool failed();
    // Frames written whole so far.
    long long written();

private:
    struct Job {
        int buffer = 0;
        std::string path;
    };

    void work();

    int width_ = 0;
    int height_ = 0;
    std::vector<std::vector<unsigned char>> buffers_;
    std::vector<int> freeBuffers_;
    std::deque<Job> jobs_;
    int acquired_ = -1;
    bool stopping_ = false;
    std::string error_;
    std::string outOfMemoryPath_;   // the frame a worker had no memory to write: finish says so
    long long written_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
};
