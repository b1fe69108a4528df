#!/usr/bin/env bash
# Times clocksummary --plan over a fixed set of questions on the sample CCM
# register image: 50 with one target and 50 with four, some with
# --allow-pll, each planned in the process (clocksummary-plantime: the
# processor time of reading the question, the search and the check of the
# plan; no process start-up, no output). Prints each question's time, then per number of targets the
# median and the slowest. A measurement, not a test.
#
#   scripts/measure/plan.sh [build-dir] [register-file]
#
# Defaults: build/ (the program is built when missing) and
# samples/ccm-sample.bin.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."

build=${1:-build}
registers=${2:-samples/ccm-sample.bin}
plantime="$build/clocksummary/tests/clocksummary-plantime"
if [[ ! -x "$plantime" ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target clocksummary-plantime >/dev/null
fi

questions=$(mktemp)
trap 'rm -f "$questions"' EXIT

# One target: 25 clocks, each at two rates (50 questions).
one=(
  USDHC1_CLK=99MHz USDHC1_CLK=176MHz USDHC2_CLK=132MHz USDHC2_CLK=50MHz
  USDHC3_CLK=198MHz USDHC3_CLK=99MHz USDHC4_CLK=88MHz USDHC4_CLK=400kHz
  UART_SERIAL_CLK=80MHz UART_SERIAL_CLK=40MHz ECSPI1_CLK=20MHz ECSPI2_CLK=10MHz
  ECSPI3_CLK=12MHz ECSPI4_CLK=1MHz CAN1_SERIAL_CLK=40MHz CAN2_SERIAL_CLK=24MHz
  SSI1_CLK=12.288MHz SSI1_CLK=11.2896MHz SSI2_CLK=24.576MHz SSI2_CLK=6.144MHz
  SSI3_CLK=22.5792MHz SSI3_CLK=3.072MHz ESAI_CLK=24.576MHz ESAI_CLK=11.2896MHz
  SPDIF_CLK=6.144MHz SPDIF_CLK=5.6448MHz ASRC_CLK=24MHz ASRC_CLK=12MHz
  IPU1_IPU_DI0_CLK=148.5MHz IPU1_IPU_DI0_CLK=65MHz IPU1_IPU_DI1_CLK=74.25MHz IPU1_IPU_DI1_CLK=33.3MHz
  LDB_DI0_CLK=65MHz LDB_DI0_CLK=74.25MHz LDB_DI1_CLK=148.5MHz LDB_DI1_CLK=37.125MHz
  RAWNAND1_CLK=40MHz RAWNAND1_CLK=99MHz GPU2D_CLK=352MHz GPU2D_CLK=264MHz
  GPU3D_CLK=528MHz GPU3D_CLK=396MHz VPU_CLK=264MHz VPU_CLK=198MHz
  MIPI_CLK=132MHz MIPI_CLK=66MHz GPT_SERIAL_CLK=22MHz PWM1_CLK=33MHz
  EIM_SLOW_CLK=132MHz EIM_SLOW_CLK=99MHz
)
# Four targets: ten sets of four clocks, each at the first of its rates
# above, once as they are and once with --allow-pll, and at the second
# rates likewise (40), then ten more sets from one rotation of the list.
for ((set = 0; set < 50; set++)); do
  line=""
  for ((k = 0; k < 4; k++)); do line+=" ${one[(set * 4 + k * 13) % 50]}"; done
  ((set % 2 == 1)) && line+=" --allow-pll"
  four+=("${line# }")
done
{
  for ((i = 0; i < 50; i++)); do
    if ((i % 3 == 2)); then echo "${one[i]} --allow-pll"; else echo "${one[i]}"; fi
  done
  printf '%s\n' "${four[@]}"
} >"$questions"

"$plantime" "$registers" "$questions"
