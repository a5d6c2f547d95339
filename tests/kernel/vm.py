"""Boots Debian's own kernel under qemu (TCG) with the host's root as the
guest's root, read-only over virtio-9p, and one read-write shared folder.

The initramfs is made here, at test time: the static busybox, the modules the
guest needs (taken with their dependencies from the installed kernel's
/lib/modules) and an /init that mounts everything, runs one command in the
host's root and reboots, which ends qemu."""

import glob
import os
import shutil
import stat
import subprocess
from pathlib import Path

# What the guest needs beyond the kernel image: HID with hidraw and uhid, and
# 9p over virtio-pci for the two shared folders.
MODULES = ("hid", "uhid", "hid-generic", "virtio_pci", "9pnet_virtio", "9p")
BUSYBOX = "/bin/busybox"
SHARE_IN_GUEST = "/run/share"


def find_qemu():
    return shutil.which("qemu-system-x86_64") or (
        "/usr/bin/qemu-system-x86_64" if os.access("/usr/bin/qemu-system-x86_64", os.X_OK) else None)


def find_kernel():
    """(vmlinuz, modules folder) of the newest installed kernel image that has
    its modules, or None."""
    found = []
    for image in glob.glob("/boot/vmlinuz-*"):
        release = os.path.basename(image)[len("vmlinuz-"):]
        modules = os.path.join("/lib/modules", release)
        if os.path.isfile(os.path.join(modules, "modules.dep")) and os.access(image, os.R_OK):
            found.append((release, image, modules))
    if not found:
        return None
    _, image, modules = max(found)
    return image, modules


def missing_parts():
    """Why the guest cannot be booted here, or None."""
    if not find_qemu():
        return "qemu-system-x86_64 is not installed (package qemu-system-x86)"
    if not find_kernel():
        return "no kernel image with modules in /boot and /lib/modules (package linux-image-amd64)"
    if not os.access(BUSYBOX, os.X_OK):
        return "no static busybox (package busybox-static)"
    return None


def _module_name(path):
    name = os.path.basename(path).split(".ko")[0]
    return name.replace("-", "_")


def module_load_order(modules_dir, wanted=MODULES):
    """Paths of the wanted modules and everything they depend on, each after
    its dependencies (modules.dep lists a module's dependencies in load order
    reversed). Built-in modules are simply not in the list."""
    depends = {}
    with open(os.path.join(modules_dir, "modules.dep")) as f:
        for line in f:
            module, _, rest = line.partition(":")
            depends[_module_name(module)] = (module, rest.split())
    order, seen = [], set()

    def visit(name):
        if name in seen or name not in depends:
            return
        seen.add(name)
        path, needs = depends[name]
        for need in reversed(needs):
            visit(_module_name(need))
        order.append(os.path.join(modules_dir, path))

    for name in wanted:
        visit(name.replace("-", "_"))
    return order


def _cpio_entry(name, mode, data=b""):
    """One entry of a newc archive (what the kernel unpacks as initramfs)."""
    encoded = name.encode() + b"\0"
    fields = (0, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0)
    head = b"070701" + b"".join(b"%08X" % v for v in fields) + encoded
    head += b"\0" * (-len(head) % 4)
    return head + data + b"\0" * (-len(data) % 4)


def write_initramfs(path, init_script, module_paths):
    files = [("init", 0o755, init_script.encode()), ("bin/busybox", 0o755, Path(BUSYBOX).read_bytes())]
    for module in module_paths:
        files.append(("modules/" + os.path.basename(module), 0o644, Path(module).read_bytes()))
    files.append(("modules/order", 0o644, "".join(os.path.basename(m) + "\n" for m in module_paths).encode()))
    with open(path, "wb") as out:
        for folder in ("bin", "modules", "proc", "sys", "dev", "newroot"):
            out.write(_cpio_entry(folder, stat.S_IFDIR | 0o755))
        for name, mode, data in files:
            out.write(_cpio_entry(name, stat.S_IFREG | mode, data))
        out.write(_cpio_entry("TRAILER!!!", 0))


def init_script(command):
    """The guest's /init: the host's root at /newroot with fresh /proc, /sys,
    /dev and /run, the shared folder at /run/share, loopback up; then
    `command` (a list) runs chrooted there and its exit code goes to
    /run/share/exit-code. The host's /tmp stays visible (a build or a clone
    may live there): temporary files go to /run/tmp."""
    quoted = " ".join("'" + part.replace("'", "'\\''") + "'" for part in command)
    return f"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules/order); do insmod /modules/$module || echo "insmod $module failed"; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 hostroot /newroot || reboot -f
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount -t devtmpfs devtmpfs /newroot/dev
mkdir -p /newroot/dev/shm /newroot/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs -o mode=755 tmpfs /newroot/run
mkdir -p /newroot{SHARE_IN_GUEST} /newroot/run/tmp
chmod 1777 /newroot/run/tmp
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /newroot{SHARE_IN_GUEST} || reboot -f
ip link set lo up
chroot /newroot /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \\
  HOME=/root LANG=C.UTF-8 TMPDIR=/run/tmp {quoted} \\
  > /newroot{SHARE_IN_GUEST}/guest.log 2>&1
echo $? > /newroot{SHARE_IN_GUEST}/exit-code
sync
reboot -f
"""


def boot(share, command, timeout, memory_mb=2048, cpus=2):
    """Boots the guest with `share` (a host folder) as /run/share, runs
    `command` in it and waits for the guest to end. Returns the command's exit
    code (None when it did not finish); the kernel's console log is in
    share/console.log and the command's output in share/guest.log."""
    image, modules_dir = find_kernel()
    initramfs = os.path.join(share, "initramfs.cpio")
    write_initramfs(initramfs, init_script(command), module_load_order(modules_dir))
    qemu = [find_qemu(), "-nodefaults", "-no-reboot", "-display", "none",
            "-machine", "pc", "-accel", "tcg,thread=multi", "-cpu", "max",
            "-smp", str(cpus), "-m", str(memory_mb),
            "-kernel", image, "-initrd", initramfs,
            "-append", "console=ttyS0 panic=-1 loglevel=4",
            "-serial", "file:" + os.path.join(share, "console.log"),
            "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
            "-virtfs", f"local,path={share},mount_tag=share,security_model=none,multidevs=remap"]
    try:
        with open(os.path.join(share, "qemu.log"), "wb") as log:
            subprocess.run(qemu, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        return None
    try:
        with open(os.path.join(share, "exit-code")) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None
