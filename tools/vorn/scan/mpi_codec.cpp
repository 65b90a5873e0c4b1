#include "scan/mpi_codec.hpp"

#include "common/support.hpp"

#include <cstring>
#include <type_traits>

namespace vorn_tool {

namespace {

class writer_t {
public:
    template <class T>
    void put(const T &value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    void put(const std::string &text)
    {
        put(static_cast<std::uint64_t>(text.size()));
        bytes += text;
    }
    void put(const std::vector<double> &values)
    {
        put(static_cast<std::uint64_t>(values.size()));
        if (!values.empty()) {
            bytes.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double));
        }
    }
    std::string bytes;
};

class reader_t {
public:
    explicit reader_t(std::string_view bytes) : rest_(bytes) {}

    template <class T>
    void get(T &value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
    }
    void get(std::string &text)
    {
        text = std::string(take(length(1)));
    }
    void get(std::vector<double> &values)
    {
        const std::uint64_t n = length(sizeof(double));
        values.resize(n);
        if (n > 0) {  // an empty vector's data() may be null
            std::memcpy(values.data(), take(n * sizeof(double)).data(), n * sizeof(double));
        }
    }
    [[nodiscard]] bool done() const { return rest_.empty(); }

private:
    // A length prefix, checked against the bytes left before anything is allocated.
    std::uint64_t length(std::size_t unit)
    {
        std::uint64_t n = 0;
        get(n);
        if (n > rest_.size() / unit) {
            throw io_error("MPI: a damaged chunk arrived from another rank");
        }
        return n;
    }
    std::string_view take(std::size_t n)
    {
        if (n > rest_.size()) {
            throw io_error("MPI: a damaged chunk arrived from another rank");
        }
        const std::string_view taken = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return taken;
    }
    std::string_view rest_;
};

// Every field of point_result_t, in one order for both directions.
template <class Codec, class Point>
void each_field(Codec &codec, Point &point)
{
    codec(point.index);
    codec(point.params);
    codec(point.status);
    codec(point.message);
    codec(point.z_shift);
    codec(point.r_theta_0);
    codec(point.r_theta_pi);
    codec(point.neck_found);
    codec(point.z_neck);
    codec(point.r_neck);
    codec(point.observables_status);
    codec(point.observables);
    codec(point.energy_status);
    codec(point.energy);
    codec(point.q20_charge);
    codec(point.r);
    codec(point.micro_status);
    codec(point.micro);
    codec(point.inertia_status);
    codec(point.inertia);
}

}  // namespace

std::string encode_chunk(std::int64_t number, const chunk_t &chunk, bool with_results)
{
    writer_t out;
    out.put(number);
    out.put(chunk.text);
    out.put(static_cast<std::uint64_t>(with_results ? chunk.results.size() : 0));
    auto put = [&](const auto &field) { out.put(field); };
    if (with_results) {
        for (const auto &point : chunk.results) {
            each_field(put, point);
        }
    }
    return std::move(out.bytes);
}

std::int64_t decode_chunk(std::string_view bytes, chunk_t &chunk)
{
    reader_t in(bytes);
    std::int64_t number = 0;
    in.get(number);
    in.get(chunk.text);
    std::uint64_t n_results = 0;
    in.get(n_results);
    if (n_results > bytes.size()) {
        throw io_error("MPI: a damaged chunk arrived from another rank");
    }
    chunk.results.assign(n_results, point_result_t{});
    auto get = [&](auto &field) { in.get(field); };
    for (auto &point : chunk.results) {
        each_field(get, point);
    }
    if (!in.done()) {
        throw io_error("MPI: a damaged chunk arrived from another rank");
    }
    return number;
}

}  // namespace vorn_tool
