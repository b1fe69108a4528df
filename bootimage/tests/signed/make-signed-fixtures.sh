#!/usr/bin/env bash
# Makes the signed fixtures in this folder: a test PKI (four SRKs, a CSF key
# and an image key per key size, made with openssl), the SRK tables and fuse
# files (srktool), and two small images signed with Debian's signing tool
# (cst, package imx-code-signing-tool, run with the helper library that
# Debian 12's build of it lacks, ../shared/tools/cst-shim/ in the work tree):
#   imx-2048.imx      a .imx layout (IVT at file offset 0, written to the
#                     device at 0x400), 2048-bit keys, IVT to CSF signed
#   nb0-4096.nb0      an nb0 with the header bootsmith creates (IVT at 0x400),
#                     4096-bit keys
#   imx-2048-code-only.imx  the .imx signed over its code only: the IVT, boot
#                     data and DCD lie in no signed block
# Only what verification needs is kept here: the images, each key size's SRK
# table (inside the images too), its fuse file, and the public certificates.
# The private keys stay in a scratch folder that is removed at the end: never
# commit one. Nothing in the tests or CI runs this script.
#
#   bootimage/tests/signed/make-signed-fixtures.sh [CST_SHIM_SOURCE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
shim_source=${1:-$here/../../../../shared/tools/cst-shim/cst-shim.c}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
gcc -O2 -shared -fPIC -o cst-shim.so "$shim_source"
libcrypto=$(ls /lib/*/libcrypto.so.3 | head -n 1)
cst() { LD_PRELOAD="$libcrypto $work/cst-shim.so" command cst "$@"; }

# A fixed validity keeps the certificates' text the same from run to run
# (their keys and signatures differ).
days=7300
subject() { echo "/CN=$1/O=imx6 board tools test PKI"; }

# make_pki BITS: crts/ and keys/ for that key size.
make_pki() {
  local bits=$1 i srks=
  mkdir -p "pki$bits/crts" "pki$bits/keys"
  echo test >"pki$bits/keys/key_pass.txt"
  for i in 1 2 3 4; do
    local name=SRK${i}_sha256_${bits}_65537_v3_ca
    openssl req -x509 -newkey rsa:"$bits" -nodes -sha256 -days $days -subj "$(subject "SRK$i $bits")" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      -keyout "pki$bits/keys/${name}_key.pem" -out "pki$bits/crts/${name}_crt.pem" 2>/dev/null
    srks+=${srks:+,}pki$bits/crts/${name}_crt.pem
  done
  local kind
  for kind in CSF1_1 IMG1_1; do
    local name=${kind}_sha256_${bits}_65537_v3_usr
    openssl req -newkey rsa:"$bits" -nodes -sha256 -subj "$(subject "$kind $bits")" \
      -keyout "pki$bits/keys/${name}_key.pem" -out "$name.csr" 2>/dev/null
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n' >usr.ext
    openssl x509 -req -in "$name.csr" -sha256 -days $days -extfile usr.ext -set_serial "0x$bits${#kind}" \
      -CA "pki$bits/crts/SRK1_sha256_${bits}_65537_v3_ca_crt.pem" \
      -CAkey "pki$bits/keys/SRK1_sha256_${bits}_65537_v3_ca_key.pem" -out "pki$bits/crts/${name}_crt.pem" 2>/dev/null
  done
  srktool -h 4 -t "pki$bits/crts/SRK_1_2_3_4_table.bin" -e "pki$bits/crts/SRK_1_2_3_4_fuse.bin" -d sha256 \
    -c "$srks" -f 1 >/dev/null
}

# layout KIND FILE ROOM: the unsigned image, with ROOM bytes kept for the
# CSF behind it in the boot data's length (the file ends with the code).
#   imx  IVT at file offset 0, self 0x177FF400: written to the device at
#        0x400 and loaded from 0x177FF000; boot data at 0x20, a DCD of three
#        writes at 0x2C, entry at 0x400, 2 KiB of code, CSF at 0xC00
#   nb0  the header bootsmith creates: IVT at 0x400, self 0x10000400, boot
#        data at 0x420, DCD at 0x430, entry at 0x1000, 2 KiB of code, CSF
#        at 0x1800
layout() {
  python3 - "$@" <<'PY'
import struct, sys
kind, path, room = sys.argv[1], sys.argv[2], int(sys.argv[3], 0)
pairs = [(0x020C4068, 0x00C03F3F), (0x020C406C, 0x0030FC03), (0x021B0000, 0x84190000)]
body = b"".join(struct.pack(">II", a, v) for a, v in pairs)
command = struct.pack(">BHB", 0xCC, 4 + len(body), 0x04) + body
dcd = struct.pack(">BHB", 0xD2, 4 + len(command), 0x41) + command
if kind == "imx":
    ivt_at, self, code_at, device = 0x000, 0x177FF400, 0x400, 0x400
else:
    ivt_at, self, code_at, device = 0x400, 0x10000400, 0x1000, 0
start = self - ivt_at - device
csf_at = code_at + 0x800
image = bytearray(csf_at)
for i in range(code_at, csf_at):
    image[i] = (i * 7 + 3) & 0xFF
if kind == "nb0":
    image[0x1BE:0x1CE] = bytes([0, 0xFE, 0xFF, 0xFF, 0x12, 0xFE, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0])
    image[0x1FE:0x200] = b"\x55\xAA"
def address(offset):
    return self + offset - ivt_at
image[ivt_at:ivt_at + 32] = struct.pack("<8I", 0x412000D1, address(code_at), 0, address(ivt_at + 0x2C),
                                        address(ivt_at + 0x20), self, address(csf_at), 0)
image[ivt_at + 0x20:ivt_at + 0x2C] = struct.pack("<3I", start, device + csf_at + room, 0)
image[ivt_at + 0x2C:ivt_at + 0x2C + len(dcd)] = dcd
open(path, "wb").write(image)
PY
}

# sign PKI FILE BLOCK_OFFSET BLOCK_LENGTH OUT: the CSF for FILE's block.
sign() {
  local pki=$1 file=$2 offset=$3 length=$4 out=$5
  local self_word
  self_word=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); o=0 if d[0]==0xD1 else 0x400; print(hex(struct.unpack_from("<I",d,o+0x14)[0]-o+int(sys.argv[2],0)))' "$file" "$offset")
  cat >csf.txt <<CSF
[Header]
    Version = 4.1
    Hash Algorithm = sha256
    Engine Configuration = 0
    Certificate Format = X509
    Signature Format = CMS
    Engine = ANY

[Install SRK]
    File = "$pki/crts/SRK_1_2_3_4_table.bin"
    Source index = 0

[Install CSFK]
    File = "$pki/crts/CSF1_1_sha256_${pki#pki}_65537_v3_usr_crt.pem"

[Authenticate CSF]

[Install Key]
    Verification index = 0
    Target Index = 2
    File = "$pki/crts/IMG1_1_sha256_${pki#pki}_65537_v3_usr_crt.pem"

[Authenticate Data]
    Verification index = 2
    Blocks = $self_word $offset $length "$file"
CSF
  cst -i csf.txt -o "$out" >/dev/null
}

# signed KIND PKI OUT [BLOCK_OFFSET BLOCK_LENGTH]: signs twice, the second
# time with the CSF's room in the boot data length set to the CSF's own size
# (rounded up to 16 bytes), and appends the CSF. The block is by default the
# IVT up to the CSF.
signed() {
  local kind=$1 pki=$2 out=$3 room=0x2000 pass
  local ivt_at=0 csf_at=0xC00
  [[ $kind == nb0 ]] && ivt_at=0x400 csf_at=0x1800
  local offset=${4:-$ivt_at} length=${5:-$((csf_at - ivt_at))}
  for pass in 1 2; do
    layout "$kind" image.bin "$room"
    sign "$pki" image.bin "$offset" "$length" csf.bin
    room=$(( ($(stat -c %s csf.bin) + 15) / 16 * 16 ))
  done
  cat image.bin csf.bin >"$out"
  truncate -s $((csf_at + room)) "$out"
}

make_pki 2048
make_pki 4096
signed imx pki2048 "$here/imx-2048.imx"
signed nb0 pki4096 "$here/nb0-4096.nb0"
signed imx pki2048 "$here/imx-2048-code-only.imx" 0x400 0x800
for bits in 2048 4096; do
  cp "pki$bits/crts/SRK_1_2_3_4_fuse.bin" "$here/srk-fuse-$bits.bin"
  cp "pki$bits/crts/SRK_1_2_3_4_table.bin" "$here/srk-table-$bits.bin"
  for crt in "pki$bits"/crts/*_crt.pem; do cp "$crt" "$here/"; done
done
ls -l "$here"
