import vorn_parameterization as vp

params = [2.2, 0.1, 0.35]                  # c, a3, a4
grid = vp.radius_grid(params, 7)           # R(theta) on 7 angles from 0 to pi
print("z_shift =", grid.z_shift)
print("R =", [round(r, 6) for r in grid.r])
print(vp.neck(params))                     # Neck(found=True, z_neck=..., r_neck=...)
print("Q2 =", vp.observables(params).q[1])
