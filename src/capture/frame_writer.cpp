#include "capture/frame_writer.h"

#include <new>

#include "capture/png_file.h"

// Destroying a thread that is still joinable would terminate the program. After an explicit finish
// there are no workers left to join.
FrameWriter::~FrameWriter() {
    std::string ignored;
    finish(ignored);
}

void FrameWriter::start(int width, int height, int threads) {
    width_ = width;
    height_ = height;
    // Two buffers per worker: one being encoded, one waiting, while the show reads the next.
    const int bufferCount = 2 * threads + 1;
    buffers_.assign(bufferCount, std::vector<unsigned char>(size_t(width) * height * 3));
    freeBuffers_.reserve(bufferCount);
    for (int i = 0; i < bufferCount; ++i) freeBuffers_.push_back(i);
    for (int i = 0; i < threads; ++i) workers_.emplace_back(&FrameWriter::work, this);
}

std::vector<unsigned char>& FrameWriter::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !freeBuffers_.empty(); });
    acquired_ = freeBuffers_.back();
    freeBuffers_.pop_back();
    // The reference is used without the lock: buffers_ keeps its size after start, and this index
    // is on neither list until submit.
    return buffers_[acquired_];
}

void FrameWriter::submit(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{acquired_, path});
        acquired_ = -1;
    }
    // The capturing thread and the workers wait on the same condition, so waking just one could
    // pick a waiter that has nothing to do.
    changed_.notify_all();
}

bool FrameWriter::failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !error_.empty() || !outOfMemoryPath_.empty();
}

long long FrameWriter::written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

bool FrameWriter::finish(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    // Said here, on the caller's thread: the worker that ran out had no memory for the words.
    if (error_.empty() && !outOfMemoryPath_.empty()) error_ = outOfMemoryPath_ + ": out of memory";
    error = error_;
    return error_.empty();
}

void FrameWriter::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string error;
        bool written = false;
        bool outOfMemory = false;
        try {
            if (!failed()) written = writePngFile(job.path, width_, height_, buffers_[job.buffer].data(), error, true);
        } catch (const std::bad_alloc&) {
            // A failure like any other: the frame is not written, the capture stops and says why.
            outOfMemory = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (written) written_ += 1;
            else if (outOfMemory && outOfMemoryPath_.empty()) outOfMemoryPath_ = std::move(job.path);
            else if (!outOfMemory && error_.empty()) error_ = std::move(error);
            // Taken back from the free list's own room (reserved at start): nothing to allocate.
            freeBuffers_.push_back(job.buffer);
        }
        changed_.notify_all();
    }
}
