/* What the build's generated configuration holds for the board. */
#define CONFIG_DDR_64BIT 1
