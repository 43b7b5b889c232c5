"""The release site for bench/update-restart: one TLS server on 127.0.0.1 that serves the files
of a folder (the manifest, the archive and its signature) at their paths under it.

    update-site-server.py CERT KEY FOLDER    prints its port, then serves until killed
"""
import http.server
import os
import ssl
import sys

certificate, key, folder = sys.argv[1:4]
folder = os.path.realpath(folder)


class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = os.path.realpath(os.path.join(folder, self.path.split("?")[0].lstrip("/")))
        if not path.startswith(folder + os.sep) or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as file:
            body = file.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
