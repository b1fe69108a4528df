#pragma once
// JEDEC DDR3 figures that depend on the part's speed bin (MT/s) and page
// size (KB), in ps: one place for the check and the planner.
namespace ddr {

// tRRD: 1 KB pages 10 ns at 800, 7.5 ns to 1066, 6 ns above; 2 KB pages
// 10 ns to 1066, 7.5 ns above (each at least 4 clocks).
constexpr long trrdPs(unsigned speed, unsigned pageKb) {
    return pageKb == 1 ? (speed <= 800 ? 10000 : speed <= 1066 ? 7500 : 6000) : (speed <= 1066 ? 10000 : 7500);
}

// tFAW: 1 KB pages 40, 37.5, 30 ns; 2 KB pages 50 ns to 1066, 45 at 1333,
// 40 above.
constexpr long tfawPs(unsigned speed, unsigned pageKb) {
    return pageKb == 1 ? (speed <= 800 ? 40000 : speed <= 1066 ? 37500 : 30000)
                       : (speed <= 1066 ? 50000 : speed <= 1333 ? 45000 : 40000);
}

// tXP: 7.5 ns to 1066, 6 ns above (at least 3 clocks).
constexpr long txpPs(unsigned speed) { return speed >= 1333 ? 6000 : 7500; }

// tCKE: 7.5 ns at 800, 5.625 ns to 1333, 5 ns above (at least 3 clocks).
constexpr long tckePs(unsigned speed) { return speed <= 800 ? 7500 : speed >= 1600 ? 5000 : 5625; }

}  // namespace ddr
