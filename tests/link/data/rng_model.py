# Reference model of the link's random generator, written from its description
# with hashlib and python3-cryptography's CAST5 (independent of our C++ code).
# argv: seed (hex), time stamp or seconds used for stirring, number of bytes.
# Prints the generator's output stream (hex) as drawn in 8-byte blocks.
import hashlib
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

M = 0xFFFFFFFF


def encrypt(key, block):
    enc = Cipher(algorithms.CAST5(key), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def stir(x):
    return (((x << 5) + (x >> 17)) & M) ^ 0x9E3779B9


class Generator:
    def __init__(self, seed, x):
        k = bytearray(seed[:32])
        if len(seed) > 32:
            for part in (0, 1):
                h = hashlib.sha1(bytes([part]) + seed).digest()
                for i in range(16):
                    k[16 * part + i] ^= h[i]
        for i in range(32):
            x = stir(x)
            k[i] ^= x & 0xFF
        self.key = bytes(k[:16])
        pool2 = b""
        for _ in range(10):
            x = stir(x)
            pool2 += struct.pack("<I", x) + bytes(k)
        d0 = hashlib.sha1(pool2).digest()
        d = d0
        for i in range(1, 11):
            d = hashlib.sha1(d + d0 + struct.pack("<I", i)).digest()
        d = hashlib.sha1(d + self.key).digest()
        self.key = d[:16]
        self.low, self.high = struct.unpack("<II", encrypt(self.key, bytes(8)))
        self.count = 0

    def step(self):
        self.low = (self.low + 0x9E3779B9) & M
        self.high = (self.high + 0x243F6A89) & M
        if self.high == 0:
            self.high = 0x243F6A89

    def counter_block(self):
        return encrypt(self.key, struct.pack("<II", self.low, self.high))

    def block(self):
        n = self.count
        self.count += 1
        if n >= 100:
            self.count = 0
            self.step()
            first = self.counter_block()
            self.step()
            second = self.counter_block()
            self.key = first + second
        self.step()
        return self.counter_block()


seed = bytes.fromhex(sys.argv[1])
gen = Generator(seed, int(sys.argv[2]))
blocks = (int(sys.argv[3]) + 7) // 8
print(b"".join(gen.block() for _ in range(blocks)).hex())
