#include "common/support.hpp"

#include "vorn_parameterization.h"

#include "common/numbers.hpp"
#include "scan/lock.hpp"
#include "scan/merge.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vorn_tool {

std::string one_line(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

double to_double(const std::string &what, const std::string &text)
{
    const auto value = parse_double(text);
    if (!value) {
        throw usage_error(what + ": '" + text + "' is not a number");
    }
    return *value;
}

std::int64_t to_integer(const std::string &option, const std::string &text, std::int64_t lo, std::int64_t hi)
{
    const auto value = parse_integer(text);
    if (!value) {
        throw usage_error(option + ": '" + text + "' is not an integer");
    }
    if (*value < lo || *value > hi) {
        throw usage_error(option + ": " + text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    }
    return *value;
}

double to_mass_number(const std::string &option, const std::string &text)
{
    return to_positive(option, text);
}

nucleus_t to_nucleus(const std::string &protons, const std::string &neutrons, const std::string &model,
                     const std::string &r0)
{
    nucleus_t nucleus;
    nucleus.protons = to_positive("--protons", protons);
    nucleus.neutrons = to_positive("--neutrons", neutrons);
    if (model == "lsd") {
        nucleus.model = VORN_MODEL_LSD;
        nucleus.r0 = VORN_LSD_R0;
    } else if (model == "ms") {
        nucleus.model = VORN_MODEL_MS;
        nucleus.r0 = VORN_MS_R0;
    } else {
        throw usage_error("--model: '" + model + "' is not a liquid-drop model (lsd or ms)");
    }
    if (!r0.empty()) {
        nucleus.r0 = to_positive("--r0", r0);
    }
    // The library's bounds on the nucleus (beyond them outputs overflow),
    // before any work: the sphere passes every check of the shape.
    const double sphere = 1.0;
    vorn_energy_t energy{};
    std::array<char, VORN_MESSAGE_CAPACITY + 1> message{};
    if (vorn_compute_energy(&sphere, 1, nucleus.protons, nucleus.neutrons, nucleus.model, nucleus.r0, &energy,
                            static_cast<int>(message.size()), message.data()) != VORN_STATUS_OK) {
        throw usage_error("--protons, --neutrons, --r0: " + one_line(message.data()));
    }
    return nucleus;
}

std::string model_name(int model)
{
    return model == VORN_MODEL_MS ? "ms" : "lsd";
}

double to_positive(const std::string &option, const std::string &text)
{
    const double value = to_double(option, text);
    if (!std::isfinite(value)) {
        throw usage_error(option + ": '" + text + "' is not finite");
    }
    if (!(value > 0.0)) {
        throw usage_error(option + ": " + text + " is not positive");
    }
    return value;
}

std::int32_t to_count(const std::string &option, const std::string &text)
{
    return static_cast<std::int32_t>(to_integer(option, text, min_count, max_count));
}

std::optional<std::int32_t> to_optional_count(const std::string &option, const std::string &text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    return to_count(option, text);
}

bool is_standard_stream(const std::string &path)
{
    return path == standard_stream;
}

namespace {

void write_stream(std::FILE *file, const std::string &name, const std::string &text)
{
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!written || std::fflush(file) != 0) {
        throw io_error("cannot write " + name + ": " + std::strerror(errno != 0 ? errno : EIO));
    }
}

void write_in_place(const std::string &path, const std::string &text)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw io_error("cannot open " + path + ": " + std::strerror(errno));
    }
    try {
        write_stream(file, path, text);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0) {
        throw io_error("cannot write " + path + ": " + std::strerror(errno));
    }
}

}  // namespace

void write_file(const std::string &path, const std::string &text)
{
    if (is_standard_stream(path)) {
        write_stream(stdout, "to standard output", text);
        return;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        write_in_place(path, text);
        return;
    }
    temporary_output_t file(output_target(path), temporary_output_t::kind_t::unnamed);
    file.write(text);
    file.commit();
}

std::string definition_field(const std::string &definition, const std::string &name)
{
    const std::string key = "; " + name + " ";
    const auto at = definition.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const auto begin = at + key.size();
    return definition.substr(begin, definition.find(';', begin) - begin);
}

bool same_file(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace vorn_tool
