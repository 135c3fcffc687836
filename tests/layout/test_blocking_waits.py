"""No thread of the program blocks to wait for another's outcome: product code (weft/src,
weft/include, native/src) holds no future or promise (std::future, std::promise, std::async,
asio's use_future, get_future), so no future's get() either, and calls no .wait(), .wait_for()
or .wait_until(). An outcome
that another thread delivers is handed over as a weft::Completion, and a coroutine awaits it
(await_completion), so no thread sits idle on it.

The one wait left is a worker's own idling for work (ALLOWED, with its reason); joining a thread
at its end is not a wait of this kind. Tests may block: they wait with deadlines."""

import os
import re
import sys
import tempfile
import unittest

from source_tree import code_without_prose, source_files

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = [os.path.join("weft", "src"), os.path.join("weft", "include"),
           os.path.join("native", "src")]

BLOCKING_WAIT = re.compile(
    r"#\s*include\s*<future>"
    r"|\bstd::(?:future|shared_future|promise|packaged_task|async)\b"
    r"|\b(?:use_future|get_future)\b"
    # A call of an object's wait, wait_for or wait_until: futures, condition variables,
    # latches, barriers, semaphores' relatives.
    r"|(?:\.|->)\s*wait(?:_for|_until)?\s*\("
)

# path: (the line's code, why it may wait)
ALLOWED = {
    os.path.join("weft", "src", "core", "worker.cpp"): (
        "queue->wake.wait(lock, [&] { return queue->stopped || !queue->work.empty(); });",
        "the fallback worker's own thread sleeps until work is queued; nobody waits on it"),
}


def is_blocking_wait(line):
    return bool(BLOCKING_WAIT.search(code_without_prose(line)))


def findings(root):
    found = []
    for path in source_files(root, PRODUCT):
        allowed = ALLOWED.get(path, (None, None))[0]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if is_blocking_wait(line) and line.strip() != allowed:
                    found.append(f"{path}:{number}: {line.strip()}")
    return found


class BlockingWaits(unittest.TestCase):
    def test_the_pattern_catches_what_it_is_for(self):
        for line in ("#include <future>", "std::promise<Result<void>> outcome;",
                     "auto answer = outcome->get_future();", "std::future<int> answer = done.get_future();",
                     "std::shared_future<int> shared = f.share();", "answer.wait();",
                     "answer.wait_for(std::chrono::seconds(5));", "done->wait_until(deadline);",
                     "cv.wait(lock, [&] { return ready; });", "latch.wait();",
                     "auto r = asio::co_spawn(pool, task(), asio::use_future);",
                     "auto f = std::async(std::launch::async, work);",
                     "std::packaged_task<int()> task(work);"):
            self.assertTrue(is_blocking_wait(line), line)
        for line in ("timer->async_wait([timer, race](asio::error_code ec) {",
                     "co_await wait.async_wait(asio::use_awaitable);",
                     "auto outcome = await_completion(std::move(check));",
                     "Completion<LookupOutcome> waiting_;", "bool wait_for_answer = true;",
                     "GStrvHandle proxies(lookup()); proxies.get();", "auto* raw = owned.get();",
                     "// the main thread waits for it: answer.wait()",
                     'label("wait_for(x)");', "pthread_join(thread, nullptr);",
                     "std::this_thread::sleep_for(interval);", "future_bound = 3;"):
            self.assertFalse(is_blocking_wait(line), line)

    def test_a_planted_wait_is_reported_with_its_place(self):
        with tempfile.TemporaryDirectory() as root:
            core = os.path.join(root, "weft", "src", "core")
            os.makedirs(core)
            with open(os.path.join(core, "app.cpp"), "w", encoding="utf-8") as bad:
                bad.write("Result<void> f() {\n"
                          "    auto outcome = std::make_shared<std::promise<Result<void>>>();\n"
                          "    // no waiting in prose: answer.get()\n"
                          "    return answer.get();\n}\n")
            with open(os.path.join(core, "worker.cpp"), "w", encoding="utf-8") as worker:
                worker.write("        queue->wake.wait(lock, [&] { return queue->stopped || "
                             "!queue->work.empty(); });\n"
                             "    done.wait();\n")
            tests = os.path.join(root, "weft", "tests")
            os.makedirs(tests)
            with open(os.path.join(tests, "app_test.cpp"), "w", encoding="utf-8") as test:
                test.write("auto code = std::async(run).get();\n")
            self.assertEqual(findings(root), [
                os.path.join("weft", "src", "core", "app.cpp") +
                ":2: auto outcome = std::make_shared<std::promise<Result<void>>>();",
                os.path.join("weft", "src", "core", "worker.cpp") + ":2: done.wait();",
            ])

    def test_no_blocking_wait_in_product_code(self):
        found = findings(ROOT)
        self.assertEqual(found, [], "threads blocked on another's outcome; hand it over as a "
                         "weft::Completion instead:\n" + "\n".join(found))


if __name__ == "__main__":
    sys.exit(unittest.main())
