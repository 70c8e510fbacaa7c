// The Emscripten module and its bytes; used by index.js only.
export function createVorlanModule(options: { wasmBinary: Uint8Array }): Promise<unknown>;
export const wasmBase64: string;
