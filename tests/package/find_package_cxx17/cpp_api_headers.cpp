// The C++ APIs of libvorn_surface and libvorn_micro in a C++17 project: the
// targets vorn_parameterization::vorn_surface_cpp and ::vorn_micro_cpp must
// bring the C++20 their headers are written for.
#include <vorn_micro.hpp>
#include <vorn_surface.hpp>

static_assert(__cplusplus >= 202002L, "the ::*_cpp targets did not bring C++20");
