"""The catalogue site for bench/plugin-install: one TLS server on 127.0.0.1 whose release path
redirects to the package, as the catalogue host redirects to the download host.

    plugin-install-server.py CERT KEY PACKAGE    prints its port, then serves until killed
"""
import http.server
import ssl
import sys

certificate, key, package = sys.argv[1:4]
with open(package, "rb") as file:
    body = file.read()


class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path.startswith("/files/"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_response(302)
        self.send_header("Location", "https://127.0.0.1:%d/files/release.zip" % self.server.server_port)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
