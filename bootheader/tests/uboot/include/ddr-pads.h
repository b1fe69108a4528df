/* Register addresses and field values for include.cfg. */
#ifndef DDR_PADS_H
#define DDR_PADS_H

#define MX6_IOM_DRAM_SDQS0	0x020e05a8
#define MX6_IOM_DRAM_SDQS1	0x020e05b0
#define MX6_IOM_DRAM_SDQS2	0x020e0524
#define MX6_MMDC_P0_MDCTL	0x021b0000
#define MX6_CCM_CCGR3		0x020c4074

#define PAD_DSE_40OHM		0x00000030
#define MDCTL_32BIT		0x83190000
#define MDCTL_64BIT		0x84190000

#endif
