"""Fills the throw-away folder of `make try` (scripts/try-wizard) and says which gateways to start.

    setup.py FOLDER upgrade|restore SOURCE_DIR

FOLDER (made 0700 by the caller) receives:
  registry/HKCU.reg       the registry store (FERRYLIFT_REGISTRY_DIR): fresh random default
                          management and ping keys, the throw-away publisher key, a test
                          password-encoding key, PackageDir and the datasource "Demo"
  data/, config/          XDG_DATA_HOME and XDG_CONFIG_HOME (the day's log lands in data/)
  datasource/             the entry files: GLOBAL, the stand-alone gateway "demo-gw" on the
                          default keys, the cluster "demo-ha" with "demo-master" and
                          "demo-slave" on keys of their own; in restore mode each gateway's
                          backup package under backup/<name>/
  packages/               demo-9.15.00-x86.upg, signed with the publisher key
  keys/                   the publisher's private key and each gateway's key file for gwsim --key-file (0600)
  gateways/<name>/serve/  the files the gateway serves (FIREWALL_CFG is the 8.x text)
  gateways/<name>/uploads/ what reaches the gateway; gateways/<name>/journal its journal
and prints one line per gateway for the caller: "NAME ADDRESS FOLDER MODULES". No key is printed.
"""
import os
import secrets
import subprocess
import sys

# Addresses inside the trial's own network namespace, never reachable from outside it.
GATEWAYS = [
    # name, entry type, parent, member type, address, default keys
    ("demo-gw", "FIREWALL", "GLOBAL", None, "10.99.0.1", True),
    ("demo-master", "CLUSTER_MEMBER", "demo-ha", "HA_MS_MASTER", "10.99.0.2", False),
    ("demo-slave", "CLUSTER_MEMBER", "demo-ha", "HA_MS_SLAVE", "10.99.0.3", False),
]
MODULES = "X86;USERAUTH;HTTPALG;FTPALG"
SETTINGS_KEY = r"HKEY_CURRENT_USER\Software\Norvellen\FerryLift"
DATASOURCES_KEY = r"HKEY_CURRENT_USER\Software\Norvellen\Pellmark\Storage_Specifications"
STAMP = "2026-12-01 09:30"

# What a demo gateway serves besides its configuration: the backup page's file names.
SERVED = {
    "fwcore.cfx": bytes(range(256)) * 64,
    "bootmenu.cfx": b"timeout 5\r\ndefault core\r\n",
    "cli.cfx": b"prompt demo> \r\n",
    "editor.cfx": bytes([0xE9]) * 3000,
    "fwloader.cfx": bytes([0x55]) * 4096,
    "fwldr.cfg": b"FirewallType=WH-100\r\nSerialConsoleBaudRate=9600\r\n",
    "pcisupp.dat": bytes(range(256)),
}


def write(path, data, mode=0o600):
    """A new file of the given mode (never through an existing file or link)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, mode)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def folder(path):
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


def key_hex():
    return secrets.token_hex(16).upper()


def reg_text(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run(args, stdin=None):
    r = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("%s failed: %s" % (os.path.basename(args[1] if args[0] == sys.executable else args[0]),
                                   r.stderr.decode(errors="replace").strip()))
    return r.stdout


def fpkg_build(source, work, layout, out):
    spec = os.path.join(work, os.path.basename(out) + ".layout")
    write(spec, layout.encode())
    printed = run([sys.executable, os.path.join(source, "tests/link/fpkg.py"), "build", spec, out]).decode()
    os.unlink(spec)
    fields = dict(line.split(" ", 1) for line in printed.splitlines() if " " in line)
    return fields.get("digest", ""), int(fields.get("sigoffset", "-1"))


def upgrade_package(source, root, private_key, out):
    """The demo upgrade package 9.15.00 for X86, signed with the throw-away publisher key
    (the raw RSA operation on the SHA-1 digest right-aligned in zero bytes)."""
    files = [("fwcore.cfx", bytes(range(256)) * 96), ("fwloader.cfx", bytes([0x5A]) * 4096),
             ("release.txt", b"Demo firmware 9.15.00 for X86\r\n")]
    layout = ("record 1 %s\nrecord 2 00000003\nrecord 3 00000002\nrecord 6 %s\n"
              % (b"W100".hex(), b"9.15.00".hex()))
    layout += "".join("entry 0 %s %s\n" % (name, body.hex()) for name, body in files)
    layout += "checksum\nsignature signature 256\nchecksum\n"
    digest, offset = fpkg_build(source, root, layout, out)
    block = os.path.join(root, "keys", "block")
    write(block, bytes(256 - 20) + bytes.fromhex(digest))
    # pkeyutl -sign takes no input longer than a digest: the raw private operation is its
    # -decrypt without padding.
    signature = run(["openssl", "pkeyutl", "-decrypt", "-inkey", private_key, "-pkeyopt", "rsa_padding_mode:none",
                     "-in", block])
    os.unlink(block)
    if len(signature) != 256 or offset < 0:
        sys.exit("the demo package could not be signed")
    with open(out, "r+b") as f:
        f.seek(offset)
        f.write(signature)


def backup_package(source, root, served, out):
    """A gateway's backup package as the wizard writes it before an upgrade (restore mode)."""
    names = sorted(served, key=lambda n: (n.lower(), n))
    layout = "record 3 00000002\nrecord 2 00000002\n"
    layout += "".join("entry 0 %s %s\n" % (name, served[name].hex()) for name in names)
    fpkg_build(source, root, layout + "checksum\n", out)


def entry_lines(fields):
    return "".join("%s\t%s\n" % (key, value) for key, value in fields).encode()


def main():
    root, mode, source = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode not in ("upgrade", "restore"):
        sys.exit("mode is upgrade or restore")
    os.umask(0o077)
    for sub in ("registry", "data", "config", "datasource", "packages", "keys", "gateways"):
        folder(os.path.join(root, sub))
    keys_dir = os.path.join(root, "keys")
    datasource = os.path.join(root, "datasource")
    ovkdb = os.path.join(source, "tests/mgmtdb/ovkdb.py")
    config = open(os.path.join(source, "scripts/try-wizard.d/gateway-8.90.cfg"), "rb").read()

    # Keys: the defaults of hand-entered gateways, and each cluster member's own.
    defaults = {name: key_hex() for name in ("FWEKEY", "FWHKEY", "PINGEKEY", "PINGHKEY")}
    private_key = os.path.join(keys_dir, "publisher.pem")
    run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", private_key])
    os.chmod(private_key, 0o600)
    modulus = run(["openssl", "rsa", "-in", private_key, "-noout", "-modulus"]).decode().strip().split("=", 1)[1]
    packages = os.path.join(root, "packages")
    upgrade_package(source, root, private_key, os.path.join(packages, "demo-9.15.00-x86.upg"))

    settings = [
        ("DefaultFwEKey", defaults["FWEKEY"]), ("DefaultFwHKey", defaults["FWHKEY"]),
        ("DefaultPingEKey", defaults["PINGEKEY"]), ("DefaultPingHKey", defaults["PINGHKEY"]),
        ("PublisherKeyModulus", modulus), ("PublisherKeyExponent", "10001"),
        ("PasswordEncodingKey", secrets.token_hex(8)), ("PackageDir", packages),
    ]
    store = "REGEDIT4\r\n\r\n[%s]\r\n" % SETTINGS_KEY
    store += "".join('"%s"=%s\r\n' % (name, reg_text(value)) for name, value in settings)
    store += "\r\n[%s]\r\n" % DATASOURCES_KEY
    store += '"Source_1_Name"="Demo"\r\n"Source_1_DSNString"=%s\r\n' % reg_text(datasource)
    store += '"Source_1_Flags"=dword:00000001\r\n"Source_1_Comments"="make try"\r\n'
    write(os.path.join(root, "registry", "HKCU.reg"), store.encode())

    version = "9.00.00" if mode == "restore" else "8.90.00"
    revision = b"COMMENTS Demo\r\nUSER admin\r\nDATE " + STAMP.encode() + b"\r\nTOOL make try\r\nCONFIGURATION\r\n" + config
    common = [("FWCONFIGVERSION", "1"), ("LASTMODIFIED", STAMP), ("STATUS", "ACTIVE"), ("DBCONFIGVERSION", "1")]
    run([sys.executable, ovkdb, "write-entry", os.path.join(datasource, "GLOBAL.ovk")],
        entry_lines([("ENTRYTYPE", "NAMESPACE"), ("PARENT", ""), ("LASTMODIFIED", STAMP), ("DBCONFIGVERSION", "1")]))
    write(os.path.join(datasource, "GLOBAL.00001.ovc"), b" \r\n")
    cluster_keys = {name: key_hex() for name in ("FWEKEY", "FWHKEY", "PINGEKEY", "PINGHKEY")}
    run([sys.executable, ovkdb, "write-entry", os.path.join(datasource, "demo-ha.ovk")],
        entry_lines([("ENTRYTYPE", "CLUSTER"), ("PARENT", "GLOBAL")] + list(cluster_keys.items()) + common))
    write(os.path.join(datasource, "demo-ha.00001.ovc"), b" \r\n")

    for name, kind, parent, member, address, on_defaults in GATEWAYS:
        keys = defaults if on_defaults else {k: key_hex() for k in defaults}
        fields = [("ENTRYTYPE", kind), ("PARENT", parent)]
        if member:
            fields.append(("MEMBER_TYPE", member))
        fields += [("IPADDRESS", address), ("FWCOREVERSION", version), ("MODULES", MODULES)]
        fields += list(keys.items()) + common
        run([sys.executable, ovkdb, "write-entry", os.path.join(datasource, name + ".ovk")], entry_lines(fields))
        write(os.path.join(datasource, name + ".00001.ovc"), revision)
        # The simulator's key file (gwsim --key-file): keys never stand on a command line.
        write(os.path.join(keys_dir, name + ".keys"),
              ("management %s %s\nping %s %s\n" % (keys["FWEKEY"], keys["FWHKEY"], keys["PINGEKEY"],
                                                   keys["PINGHKEY"])).encode())

        home = folder(os.path.join(root, "gateways", name))
        serve = folder(os.path.join(home, "serve"))
        folder(os.path.join(home, "uploads"))
        served = dict(SERVED)
        served["FIREWALL_CFG"] = config
        for file, body in served.items():
            write(os.path.join(serve, file), body)
        if mode == "restore":
            # The package the wizard took before the upgrade: the configuration as fwcore.cfg.
            backup = folder(os.path.join(folder(os.path.join(datasource, "backup")), name))
            packed = dict(SERVED)
            packed["fwcore.cfg"] = config
            backup_package(source, root, packed, os.path.join(backup, name + ".pkg"))
        print(name, address, home, MODULES)


if __name__ == "__main__":
    main()
