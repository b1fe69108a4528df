/*
 * A U-Boot SPL board file, built only under CONFIG_SPL_BUILD, that describes i.MX6 DDR pads, pad
 * groups, calibration, the memory part and system settings as static struct initializers with C
 * constant expressions. At run time it sets dsize from width and rowaddr, then passes the structs
 * to mx6dq_dram_iocfg and mx6_dram_cfg.
 */
#include <asm/arch/mx6-ddr.h>
#if IS_ENABLED(CONFIG_SPL_BUILD)
static struct mx6dq_iomux_ddr_regs ddr = { .dram_sdclk_0 = PAD_CTL_DSE_40ohm | BIT(17), .dram_cas = (u32)0x30UL };
static struct mx6dq_iomux_grp_regs grp = { .grp_ddr_type = 0x000c0000, .grp_ddrmode_ctl = (2 << 16) };
static struct mx6_mmdc_calibration calib = { .p0_mpwldectrl0 = 0x001F001F, .p1_mpdgctrl0 = ~0 & 0x4301030d };
static struct mx6_ddr3_cfg mem = { .mem_speed = 1600, .density = 4, .rowaddr = 15, .coladdr = 10, .pagesz = 2,
	.trcd = 1375, .trcmin = 4875, .trasmin = sizeof(u32) > 2 ? 3500 : 0 };
static struct mx6_ddr_sysinfo sysinfo = { .dsize = -1, .cs_density = 32, .ncs = 1, .rtt_nom = 1, .ralat = 5,
	.mif3_mode = 3, .bi_on = 1, .sde_to_rst = 0x10, .rst_to_cke = 0x23, .refsel = 1, .refr = 3,
	.ddr_type = DDR_TYPE_DDR3 };
void spl_dram_init(int width)
{
	/* Integer division of the bus width in bits: 64 gives dsize 2, 32 gives 1, replacing the
	   initializer's -1. */
	sysinfo.dsize = width / 32;
	mem.rowaddr = 15;
	mx6dq_dram_iocfg(width, &ddr, &grp);
	mx6_dram_cfg(&sysinfo, &calib, &mem);
}
#endif
