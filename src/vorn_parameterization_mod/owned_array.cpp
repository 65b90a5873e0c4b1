// double_array_t: owned heap array with value semantics.  Every allocation
// goes through the library's single routine.
#include "memory.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <utility>

namespace vorn_parameterization_mod {

double_array_t::double_array_t(std::size_t n, request_site_t where)
    : data_(detail::allocate_doubles(n, where)), size_(n), present_(true) {
    std::fill_n(data_, size_, 0.0);
}

double_array_t::double_array_t(const double_array_t &other)
    : size_(other.size_), present_(other.present_) {
    if (present_) {
        data_ = detail::allocate_doubles(size_, request_site_t::here());
        std::copy_n(other.data_, size_, data_);
    }
}

double_array_t::double_array_t(double_array_t &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      present_(std::exchange(other.present_, false)) {}

double_array_t &double_array_t::operator=(const double_array_t &other) {
    if (this != &other) {
        double_array_t copy(other);
        *this = std::move(copy);
    }
    return *this;
}

double_array_t &double_array_t::operator=(double_array_t &&other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        present_ = std::exchange(other.present_, false);
    }
    return *this;
}

double_array_t::~double_array_t() { release(); }

void double_array_t::release() noexcept {
    detail::release_doubles(data_);
    data_ = nullptr;
    size_ = 0;
    present_ = false;
}

}  // namespace vorn_parameterization_mod
