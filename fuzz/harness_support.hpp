// Shared pieces of the libFuzzer harnesses: a byte reader that turns arbitrary
// input into counts, reals and message sizes of every interesting kind, caller
// buffers with guard regions, and the checks of the contract every C entry
// keeps (status range, zeroed outputs on failure, the message rule, untouched
// memory, reproducible results).
//
// A broken promise prints what was broken and aborts, which libFuzzer records
// as a crash together with the input that caused it.
#ifndef VORN_FUZZ_HARNESS_SUPPORT_HPP
#define VORN_FUZZ_HARNESS_SUPPORT_HPP

#include "vorn_parameterization.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define VORN_FUZZ_HAVE_ASAN 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define VORN_FUZZ_HAVE_ASAN 1
#endif
#ifdef VORN_FUZZ_HAVE_ASAN
#  include <sanitizer/asan_interface.h>
#endif

namespace vorn_fuzz {

// How large the sizes decoded from input may be.  A call costs about
// (grid points) x (parameter entries), so the harness of each entry decodes
// bounded sizes and runs thousands of inputs per second, deep into the
// library's branches; fuzz_large_counts runs the same harnesses with the
// full sizes, which cross every size threshold of the library (the 1001-point
// grids, the 50 entries a shape record keeps, the 100 the series reads).
struct size_limits {
    int max_count;   // grid counts
    int max_angles;  // angle counts (each angle is a root search of its own)
    int max_params;  // parameter vector length
};
// 257 still reaches the counts the library treats specially up to 257.
inline constexpr size_limits bounded_limits{257, 4, 8};
inline constexpr size_limits full_limits{4096, 512, 160};
// Chosen once per process by the harness (fuzz_large_counts: full_limits).
inline size_limits limits = bounded_limits;

// The entry point of a harness: libFuzzer's, unless fuzz_large_counts.cpp
// includes the harness to call it as one of several.
#ifndef VORN_FUZZ_ENTRY_POINT
#  define VORN_FUZZ_ENTRY_POINT extern "C" int LLVMFuzzerTestOneInput
#endif
// Bytes of guard on each side of every caller buffer.
inline constexpr std::size_t guard_bytes = 64;
inline constexpr unsigned char guard_byte = 0xA5;
// Longest message any entry produces.
inline constexpr std::size_t message_capacity = VORN_MESSAGE_CAPACITY;
// The elongation test every entry applies (c <= this is unusable).
inline constexpr double min_elongation = 1e-10;
// Entry of the last coefficient the series reads (a100, or a101 for the odd
// ones): entries past it change no result.
inline constexpr int last_entry_read = 100;

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void expect(bool ok, const char *what) {
    if (!ok) fail(what);
}

// A broken promise of the entry `entry`, reported as "entry: what".
[[noreturn]] inline void fail(std::string_view entry, const char *what) {
    std::fprintf(stderr, "broken promise: %.*s: %s\n", static_cast<int>(entry.size()), entry.data(), what);
    std::fflush(stderr);
    std::abort();
}

inline void expect(bool ok, std::string_view entry, const char *what) {
    if (!ok) fail(entry, what);
}

// Equal as stored values: the same bits, or both not a number.
inline bool same_value(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

// Reads the input front to back; past its end every read yields zero bytes.
class byte_reader {
public:
    byte_reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] bool exhausted() const { return pos_ >= size_; }

    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | (std::uint32_t{u16()} << 16); }
    std::uint64_t u64() { return static_cast<std::uint64_t>(u32()) | (std::uint64_t{u32()} << 32); }

    // Any negative int, INT_MIN (all zero bits) and -1 included.
    int negative() { return static_cast<int>(u32() | 0x80000000u); }

    // A grid or angle count: 0, negative, 1, 2, 3, small, a size the library
    // treats specially, or large, up to `cap` and limits.max_count.
    int count(int cap = full_limits.max_count) {
        static constexpr int notable[] = {99, 100, 101, 181, 1001, 257};
        const int top = std::min(cap, limits.max_count);
        switch (u8() & 7) {
        case 0: return 0;
        case 1: return negative();
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 4 + u8() % 253;
        case 6: return std::min(top, notable[u8() % std::size(notable)]);
        default: return top > 257 ? 257 + u16() % (top - 256) : 4 + u16() % (top - 3);
        }
    }

    // Length of a parameter vector: empty, negative, 1 to 4, up to 50, or
    // past the 50 entries a shape record keeps and the 100 the series reads
    // (up to limits.max_params).
    int param_count() {
        const int top = limits.max_params;
        switch (u8() & 7) {
        case 0: return 0;
        case 1: return negative();
        case 2: return 1;
        case 3: return 2 + u8() % 3;
        case 4: return 5;
        case 5: return 4 + u8() % (std::min(top, 50) - 3);
        case 6: return top > 50 ? 51 + u8() % (top - 50) : 5 + u8() % (top - 4);
        default: return 10;
        }
    }

    // Any double: a special value, a realistic elongation or coefficient, or
    // an arbitrary bit pattern (NaN payloads, subnormals, huge values).
    double real() {
        static constexpr double specials[] = {
            0.0, -0.0, 1.0, -1.0, 0.5, 2.0,
            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
            std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
            std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
            1e-10, 2e-10, 1e-30, -1e-30, 1e-31, 2.5e-7,
            0.9999999999, -0.9999999999, 1e300, -1e300, 1e-12, 0.001,
            3.141592653589793, 1.5707963267948966, 6.283185307179586, 1e16};
        switch (u8() & 3) {
        case 0: return specials[u8() % std::size(specials)];
        case 1: return static_cast<std::int16_t>(u16()) / 8192.0;     // [-4, 4)
        case 2: return std::bit_cast<double>(u64());
        default: return static_cast<std::int8_t>(u8()) / 256.0;       // [-0.5, 0.5)
        }
    }

    // An angle: special, in [0, pi], arbitrary, or in [-2 pi, 2 pi].
    double angle() {
        switch (u8() & 3) {
        case 0: return real();
        case 1: return u16() * (3.141592653589793 / 65535.0);
        case 2: return std::bit_cast<double>(u64());
        default: return static_cast<std::int16_t>(u16()) * (6.283185307179586 / 32768.0);
        }
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A caller buffer of `count` elements between two guard regions.  With
// ASan the guards are poisoned, so any access to them is reported on the spot;
// a buffer that must not be touched at all is poisoned whole.  Without ASan
// the guards are still compared byte by byte afterwards.
template <class T>
class guarded_buffer {
public:
    // `count` <= 0 gives a buffer of no elements; `null` hands out a null pointer.
    guarded_buffer(long count, unsigned char fill, bool null = false)
        : count_(count > 0 ? static_cast<std::size_t>(count) : 0), null_(null),
          storage_(2 * guard_bytes + count_ * sizeof(T)) {
        std::memset(storage_.data(), guard_byte, guard_bytes);
        std::memset(storage_.data() + guard_bytes, fill, count_ * sizeof(T));
        std::memset(storage_.data() + guard_bytes + count_ * sizeof(T), guard_byte, guard_bytes);
        poison(storage_.data(), guard_bytes);
        poison(body_end(), guard_bytes);
    }
    guarded_buffer(const guarded_buffer &) = delete;
    guarded_buffer &operator=(const guarded_buffer &) = delete;
    ~guarded_buffer() { unpoison(storage_.data(), storage_.size()); }

    [[nodiscard]] T *data() {
        return null_ ? nullptr : reinterpret_cast<T *>(storage_.data() + guard_bytes);
    }
    [[nodiscard]] std::size_t size() const { return count_; }
    T &operator[](std::size_t i) { return reinterpret_cast<T *>(storage_.data() + guard_bytes)[i]; }

    // Marks the elements themselves as memory the callee must not access.
    void forbid() { poison(storage_.data() + guard_bytes, count_ * sizeof(T)); }
    void allow() { unpoison(storage_.data() + guard_bytes, count_ * sizeof(T)); }

    [[nodiscard]] bool guards_intact() {
        unpoison(storage_.data(), storage_.size());
        const bool ok = all_equal(storage_.data(), guard_bytes, guard_byte) &&
                        all_equal(body_end(), guard_bytes, guard_byte);
        poison(storage_.data(), guard_bytes);
        poison(body_end(), guard_bytes);
        return ok;
    }

    [[nodiscard]] bool all_zero() {
        for (std::size_t i = 0; i < count_; ++i)
            if (!((*this)[i] == T{})) return false;
        return true;
    }

    [[nodiscard]] const unsigned char *bytes() const { return storage_.data() + guard_bytes; }

private:
    static bool all_equal(const unsigned char *p, std::size_t n, unsigned char v) {
        return std::all_of(p, p + n, [v](unsigned char b) { return b == v; });
    }
    unsigned char *body_end() { return storage_.data() + guard_bytes + count_ * sizeof(T); }
    static void poison([[maybe_unused]] const void *p, [[maybe_unused]] std::size_t n) {
#ifdef VORN_FUZZ_HAVE_ASAN
        ASAN_POISON_MEMORY_REGION(p, n);
#endif
    }
    static void unpoison([[maybe_unused]] const void *p, [[maybe_unused]] std::size_t n) {
#ifdef VORN_FUZZ_HAVE_ASAN
        ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
    }

    std::size_t count_;
    bool null_;
    std::vector<unsigned char> storage_;
};

// A caller scalar output between guards, pre-filled with a pattern.
template <class T>
class guarded_scalar {
public:
    explicit guarded_scalar(unsigned char fill) : buffer_(1, fill) {}
    T *get() { return buffer_.data(); }
    T value() { return buffer_[0]; }
    [[nodiscard]] bool guards_intact() { return buffer_.guards_intact(); }
    [[nodiscard]] const unsigned char *bytes() const { return buffer_.bytes(); }

private:
    guarded_buffer<T> buffer_;
};

// The parameter vector of one input; the caller's copy handed to an entry is
// a guarded_params, compared with this one afterwards.
struct param_vector {
    int n = 0;
    std::vector<double> values;  // max(n, 0) entries

    static param_vector read(byte_reader &in) {
        param_vector p;
        p.n = in.param_count();
        p.values.resize(p.n > 0 ? static_cast<std::size_t>(p.n) : 0);
        for (double &v : p.values) v = in.real();
        return p;
    }

    [[nodiscard]] double c() const { return values.empty() ? 0.0 : values[0]; }
    // Usable by the grid-based entries: present and not rejected by c <= 1e-10.
    [[nodiscard]] bool usable() const { return n >= 1 && !(values[0] <= min_elongation); }

    param_vector truncated(int limit) const {
        param_vector p;
        p.n = std::min(n, limit);
        p.values.assign(values.begin(), values.begin() + std::max(p.n, 0));
        return p;
    }
};

// The caller's copy of a parameter vector, guarded; poisoned whole when the
// entry must not read it.
class guarded_params {
public:
    guarded_params(const param_vector &p, bool must_not_read)
        : source_(p), buffer_(p.n, 0) {
        for (std::size_t i = 0; i < buffer_.size(); ++i) buffer_[i] = p.values[i];
        if (must_not_read || p.n <= 0) buffer_.forbid();
    }
    const double *data() { return buffer_.data(); }
    int n() const { return source_.n; }

    // The callee neither wrote into the vector nor beyond it.
    void check_intact() {
        buffer_.allow();
        expect(buffer_.guards_intact(), "parameter vector: guard region written");
        for (std::size_t i = 0; i < buffer_.size(); ++i)
            expect(std::bit_cast<std::uint64_t>(buffer_[i]) ==
                       std::bit_cast<std::uint64_t>(source_.values[i]),
                   "parameter vector changed by the call");
    }

private:
    const param_vector &source_;
    guarded_buffer<double> buffer_;
};

inline int read_msg_len(byte_reader &in, bool &null_msg) {
    null_msg = false;
    switch (in.u8() & 7) {
    case 0: null_msg = true; return 0;
    case 1: null_msg = true; return in.negative();
    case 2: return 1;
    case 3: return static_cast<int>(message_capacity) + 1;
    case 4: return 1 + in.u8() % 64;
    case 5: return static_cast<int>(message_capacity) + 1 + in.u8();
    case 6: return 0;
    default: return in.negative();
    }
}

// One message an entry may deliver: a fixed text, or a text that begins with
// `text` and continues with rendered numbers up to `formatted_length` characters.
struct message_form {
    std::string_view text;
    std::size_t formatted_length = 0;  // 0: fixed text
    // The numbers end in a value in its shortest round-trip digits, so the
    // length is at most formatted_length rather than exactly it.
    bool shortest_tail = false;
};

inline bool matches(std::string_view got, bool maybe_cut, const message_form &form) {
    if (form.formatted_length == 0) {
        if (got == form.text) return true;
        return maybe_cut && form.text.starts_with(got);
    }
    if (got.size() > form.formatted_length) return false;
    if (form.shortest_tail && got.starts_with(form.text)) return true;
    if (got.starts_with(form.text)) return maybe_cut || got.size() == form.formatted_length;
    return maybe_cut && form.text.starts_with(got);
}

// The caller's message buffer with its guards and the checks of the message rule.
class guarded_message {
public:
    static constexpr unsigned char fill = 0x5A;  // neither NUL nor a blank

    guarded_message(int msg_len, bool null_msg)
        : msg_len_(msg_len), buffer_(msg_len, fill, null_msg) {
        if (msg_len <= 0) buffer_.forbid();
    }
    int length() const { return msg_len_; }
    char *data() { return buffer_.data(); }

    // The delivered text (empty when msg_len <= 0), after checking the rule:
    // a NUL within msg_len, at most 256 characters, nothing written after the
    // terminator or outside the buffer, and the text one of `forms` (none
    // means the empty text).
    std::string_view check(std::initializer_list<message_form> forms) {
        expect(buffer_.guards_intact(), "message: guard region written");
        if (msg_len_ <= 0) return {};
        const char *m = buffer_.data();
        const auto len = static_cast<std::size_t>(msg_len_);
        const char *nul = static_cast<const char *>(std::memchr(m, '\0', len));
        expect(nul != nullptr, "message: no terminator within msg_len");
        const auto k = static_cast<std::size_t>(nul - m);
        for (std::size_t i = k + 1; i < len; ++i)
            expect(static_cast<unsigned char>(m[i]) == fill, "message: byte written after the terminator");
        const std::string_view got(m, k);
        expect(k <= message_capacity, "message: longer than 256 characters");
        const bool maybe_cut = k == len - 1;
        if (!maybe_cut) expect(got.empty() || got.back() != ' ', "message: trailing blank kept");
        if (forms.size() == 0) {
            expect(got.empty(), "message: not empty on success");
            return got;
        }
        bool ok = false;
        for (const message_form &f : forms) ok = ok || matches(got, maybe_cut, f);
        if (!ok) {
            std::fprintf(stderr, "message: \"%.*s\"\n", static_cast<int>(k), m);
            fail("message: not one the status allows");
        }
        return got;
    }

private:
    int msg_len_;
    guarded_buffer<char> buffer_;
};

inline void expect_status_in_range(int status) {
    expect(status >= VORN_STATUS_OK && status <= VORN_STATUS_NO_MEMORY, "status outside 0..6");
}

// Messages of the grid-based entries, by status.
inline constexpr message_form msg_empty_params{"Empty parameter array"};
inline constexpr message_form msg_core_elongation{"Elongation c must be positive, got: ", 48};
inline constexpr message_form msg_rho_not_positive{"Invalid shape: rho <= 0 at z = ", 63};
inline constexpr message_form msg_grid_not_initialized{"rho(z) grid not initialized"};
inline constexpr message_form msg_not_star_convex{"Shape is not star-convex and no valid z-shift found"};
inline constexpr message_form msg_beak{"Shape too close to beak singularity: f_min = ", 94};

// Check of a pipeline message (statuses 1 to 4) for `status`.
inline std::string_view check_pipeline_message(guarded_message &msg, int status) {
    switch (status) {
    case VORN_STATUS_OK: return msg.check({});
    case VORN_STATUS_INVALID_GRID: return msg.check({msg_rho_not_positive, msg_grid_not_initialized});
    case VORN_STATUS_NOT_STAR_CONVEX: return msg.check({msg_not_star_convex});
    case VORN_STATUS_INVALID_PARAMS: return msg.check({msg_empty_params, msg_core_elongation});
    case VORN_STATUS_BEAK: return msg.check({msg_beak});
    default: fail("pipeline status outside 0..4");
    }
}

// The status and message of a grid-based entry whose count check passed:
// status 3 for an empty vector or c <= 1e-10, else a pipeline status (0, 1,
// 2 or 4), each with a message it allows.  Returns the delivered text.
inline std::string_view check_parameter_outcome(guarded_message &msg, const param_vector &params, int status,
                                                std::string_view entry) {
    if (params.n < 1) {
        expect(status == VORN_STATUS_INVALID_PARAMS, entry, "empty vector not status 3");
        return msg.check({msg_empty_params});
    }
    if (!params.usable()) {
        expect(status == VORN_STATUS_INVALID_PARAMS, entry, "c <= 1e-10 not status 3");
        return msg.check({msg_core_elongation});
    }
    expect(status != VORN_STATUS_BAD_COUNT && status != VORN_STATUS_INVALID_PARAMS, entry,
           "status 3 or 5 for usable input");
    return check_pipeline_message(msg, status);
}

// The outcome of an entry that fills one record (the observables, the
// energy): its status, every byte of the record, padding included, and the
// delivered message.
struct record_outcome {
    int status = 0;
    std::vector<unsigned char> record;
    std::string message;
    bool operator==(const record_outcome &) const = default;
};

// One call of an entry that fills one record (`call(params, n, record,
// msg_len, msg)`), with guarded buffers, and what every such entry promises:
// the vector only read, nothing written around the record, a status in 0..6
// that is neither 2 nor 5, and after a failure every byte of the record zero.
// The record's value comes back in `value`.
template <class Record, class Call>
record_outcome call_record_entry(const param_vector &p, unsigned char fill, guarded_message &msg,
                                 std::string_view entry, Record &value, Call call) {
    guarded_params params(p, false);
    guarded_scalar<Record> record(fill);
    record_outcome out;
    out.status = call(params.data(), params.n(), record.get(), msg.length(), msg.data());
    out.record.assign(record.bytes(), record.bytes() + sizeof(Record));
    value = record.value();
    params.check_intact();
    expect(record.guards_intact(), entry, "guard region of the record written");
    expect_status_in_range(out.status);
    expect(out.status != VORN_STATUS_NOT_STAR_CONVEX && out.status != VORN_STATUS_BAD_COUNT, entry,
           "status 2 or 5");
    if (out.status != VORN_STATUS_OK) {
        expect(std::all_of(out.record.begin(), out.record.end(), [](unsigned char b) { return b == 0; }), entry,
               "a byte of the record not zero after a failure");
    }
    return out;
}

// Finite entries, and every coefficient after c within [-1, 1]: the shapes
// whose volume the a2 rule fixes to 4 pi/3 up to the quadrature's rounding.
inline bool moderate(const param_vector &p) {
    for (std::size_t i = 0; i < p.values.size(); ++i)
        if (!std::isfinite(p.values[i]) || (i > 0 && std::fabs(p.values[i]) > 1.0)) return false;
    return true;
}

// The result of an entry of the parameters alone (vorn_a2, vorn_z_shift) as
// stored bits, after checking that the vector was only read.
inline std::uint64_t result_bits(double (*call)(const double *, int), const param_vector &p) {
    guarded_params params(p, false);
    const double result = call(params.data(), params.n());
    params.check_intact();
    return std::bit_cast<std::uint64_t>(result);
}

// The outcome of `run(in, fill)` (an input with a `params` member), after
// checking that a second call with another fill gives the same; the other
// fill also reveals an output the entry never wrote.
template <class Input, class Run>
auto run_twice(const Input &in, Run run, std::string_view entry) {
    const auto first = run(in, 0x7F);
    expect(run(in, 0xC3) == first, entry, "two calls differ");
    return first;
}

// Cutting the parameter vector of `in` to `limit` entries changes nothing.
template <class Input, class Outcome, class Run>
void check_entries_past_ignored(const Input &in, const Outcome &first, Run run, int limit, std::string_view entry,
                                const char *what) {
    if (in.params.n <= limit) return;
    Input shorter = in;
    shorter.params = in.params.truncated(limit);
    expect(run(shorter, 0x7F) == first, entry, what);
}

// Two stored arrays of doubles hold the same values (NaN payloads aside).
inline bool same_values(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i + sizeof(double) <= a.size(); i += sizeof(double)) {
        double x, y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (!same_value(x, y)) return false;
    }
    return true;
}

}  // namespace vorn_fuzz

#endif  // VORN_FUZZ_HARNESS_SUPPORT_HPP
