#include <vorn_parameterization.hpp>
#include <cstdio>
#include <vector>

namespace vp = vorn_parameterization_mod;

int main() {
    const std::vector<double> params{2.2, 0.1, 0.35};
    double shift = 0.0, measure = 0.0;
    bool found = false;
    std::int32_t status = 0;
    vp::compute_vorn_star_convexity_optimum_s(params, 500, shift, measure, found, status);
    std::printf("best shift %.6f, measure %.4f\n", shift, measure);
    double z_neck = 0.0, r_neck = 0.0;
    bool neck = false;
    vp::compute_vorn_neck_s(params, z_neck, r_neck, neck, 4001);
    std::printf("neck %d at z = %.6f, radius %.6f\n", neck, z_neck, r_neck);
}
