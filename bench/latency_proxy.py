#!/usr/bin/env python3
# A desk far from its server, on loopback: a TCP relay that holds every chunk of bytes for a
# fixed delay in each direction and notes each round trip of each link (what the desk sent
# since the server's last answer, then the first answer to it), so that a benchmark can count
# round trips and waiting time per clerk action. A round trip is timed at the last chunk the
# desk sent before the answer, the request that was waited on: a message that gets no answer
# (MariaDB's closing of a prepared statement) goes with the request after it, in the action
# that sent that request. It listens on 127.0.0.1 only and relays to 127.0.0.1 only; it
# runs in a thread of the benchmark that starts it and ends with it.
#
#   with LatencyProxy(target_port, delay_ms=25) as proxy:
#       ... point a data source at proxy.port, run the actions ...
#       proxy.round_trips(start_ns, end_ns) -> {"busiest": n, "all": m}
import asyncio
import threading
import time

LOOPBACK = "127.0.0.1"


class LatencyProxy:
    def __init__(self, target_port, delay_ms=25, max_links=64):
        self.target_port = target_port
        self.delay = delay_ms / 1000.0
        self.max_links = max_links
        self.port = None
        self._lock = threading.Lock()
        self._trips = []  # (link number, time.monotonic_ns() when the request left the desk)
        self._links = 0
        self._loop = None
        self._thread = None
        self._ready = threading.Event()
        self._server = None

    # --- what the benchmark reads -------------------------------------------------------

    def round_trips(self, start_ns, end_ns):
        """Round trips whose request was sent in [start_ns, end_ns]: on the busiest link, and on all."""
        per_link = {}
        with self._lock:
            for link, at in self._trips:
                if start_ns <= at <= end_ns:
                    per_link[link] = per_link.get(link, 0) + 1
        return {"busiest": max(per_link.values(), default=0), "all": sum(per_link.values())}

    # --- the relay ----------------------------------------------------------------------

    def __enter__(self):
        self._thread = threading.Thread(target=self._run, name="latency-proxy", daemon=True)
        self._thread.start()
        if not self._ready.wait(10) or self.port is None:
            raise RuntimeError("the latency proxy did not start")
        return self

    def __exit__(self, *exc):
        if self._loop is not None:
            self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(10)

    def _run(self):
        self._loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self._loop)
        self._server = self._loop.run_until_complete(asyncio.start_server(self._accept, LOOPBACK, 0))
        self.port = self._server.sockets[0].getsockname()[1]
        self._ready.set()
        try:
            self._loop.run_forever()
        finally:
            self._server.close()
            tasks = asyncio.all_tasks(self._loop)
            for task in tasks:
                task.cancel()
            self._loop.run_until_complete(asyncio.gather(*tasks, return_exceptions=True))
            self._loop.close()

    async def _accept(self, desk_reader, desk_writer):
        with self._lock:
            self._links += 1
            link = self._links
        if link > self.max_links:  # bounded: a run away client gets no more links
            desk_writer.close()
            return
        try:
            server_reader, server_writer = await asyncio.open_connection(LOOPBACK, self.target_port)
        except OSError:
            desk_writer.close()
            return
        # Whose turn it is: what the desk sent since the last answer waits for the next one.
        state = {"sent_at": None}

        def from_desk():
            state["sent_at"] = time.monotonic_ns()

        def from_server():
            if state["sent_at"] is not None:
                with self._lock:
                    self._trips.append((link, state["sent_at"]))
            state["sent_at"] = None

        await asyncio.gather(
            self._pump(desk_reader, server_writer, from_desk),
            self._pump(server_reader, desk_writer, from_server),
            return_exceptions=True,
        )

    async def _pump(self, reader, writer, note):
        # Chunks keep their order: each is written at its own arrival time plus the delay.
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - self._loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
            writer.close()

        sender = asyncio.ensure_future(deliver())
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                note()
                queue.put_nowait((self._loop.time() + self.delay, data))
        finally:
            queue.put_nowait((0, None))
            await asyncio.gather(sender, return_exceptions=True)
