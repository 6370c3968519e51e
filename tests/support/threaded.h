#pragma once
// A case that runs code on several threads is declared with these in place
// of TEST, TEST_F and TEST_P. CMakeLists.txt reads them: the cases get the
// label "threads" (ThreadSanitizer runs them again) and the files that hold
// any are the ThreadSanitizer build's tests. A threaded case declared with
// plain TEST is run, but never under ThreadSanitizer.
#include <gtest/gtest.h>

#define THREADED_TEST(suite, name) TEST(suite, name)
#define THREADED_TEST_F(fixture, name) TEST_F(fixture, name)
#define THREADED_TEST_P(fixture, name) TEST_P(fixture, name)
