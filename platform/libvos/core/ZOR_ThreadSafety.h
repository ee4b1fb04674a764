// Lock annotations that clang's thread-safety analysis (-Wthread-safety)
// checks: which lock a member, a pointer's target or a call needs, and which
// locks a type or a call takes and gives back. Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define ZOR_TSA(x) __attribute__((x))
#else
#define ZOR_TSA(x)
#endif

// A type that is a lock.
#define ZOR_CAPABILITY(name) ZOR_TSA(capability(name))
// A type that holds a lock for its lifetime (a guard).
#define ZOR_SCOPED_CAPABILITY ZOR_TSA(scoped_lockable)
// Data that is read and written only under the lock.
#define ZOR_GUARDED_BY(lock) ZOR_TSA(guarded_by(lock))
// A pointer whose target is read and written only under the lock.
#define ZOR_PT_GUARDED_BY(lock) ZOR_TSA(pt_guarded_by(lock))
// The caller holds these locks.
#define ZOR_REQUIRES(...) ZOR_TSA(requires_capability(__VA_ARGS__))
// The call takes these locks (a guard's constructor: the ones it holds).
#define ZOR_ACQUIRE(...) ZOR_TSA(acquire_capability(__VA_ARGS__))
// The call takes them when it returns the value given first.
#define ZOR_TRY_ACQUIRE(...) ZOR_TSA(try_acquire_capability(__VA_ARGS__))
// The call gives these locks back (a guard's: the ones it holds).
#define ZOR_RELEASE(...) ZOR_TSA(release_capability(__VA_ARGS__))
// The caller does not hold these locks: the call takes them itself.
#define ZOR_EXCLUDES(...) ZOR_TSA(locks_excluded(__VA_ARGS__))
// The call returns a reference to this lock.
#define ZOR_RETURN_CAPABILITY(lock) ZOR_TSA(lock_returned(lock))
// The lock primitives themselves, which the analysis cannot follow.
#define ZOR_NO_THREAD_SAFETY_ANALYSIS ZOR_TSA(no_thread_safety_analysis)
