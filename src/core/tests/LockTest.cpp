#include "core/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Lock, DefaultFormIsReentrant)
{
    CLock lock;
    EXPECT_FALSE(lock.IsSemaphore());
    ASSERT_TRUE(lock.Lock());
    {
        CScopedLock again(lock);  // the owner takes it again
    }
    lock.Unlock();
    // Fully released: another thread gets it.
    std::thread other([&lock] {
        CScopedLock held(lock);
    });
    other.join();
}

TEST(Lock, SemaphoreFormMayBeReleasedByAnotherThread)
{
    CLock lock(true);
    EXPECT_TRUE(lock.IsSemaphore());
    ASSERT_TRUE(lock.Lock());
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        lock.Lock();  // blocks until the release below
        taken = true;
        lock.Unlock();
    });
    std::thread releaser([&] { lock.Unlock(); });
    releaser.join();
    waiter.join();
    EXPECT_TRUE(taken);
    // A release above one is refused and logged; the lock still works afterwards.
    lock.Unlock();
    ASSERT_TRUE(lock.Lock());
    lock.Unlock();
}

TEST(Lock, BothFormsExcludeOtherThreads)
{
    for (bool semaphore : {false, true}) {
        CLock lock(semaphore);
        int counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    CScopedLock held(&lock);
                    ++counter;
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        EXPECT_EQ(counter, 16000) << semaphore;
    }
}
