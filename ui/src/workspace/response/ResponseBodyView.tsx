import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { EditorView } from "@codemirror/view";
import { Copy, Download, Search } from "lucide-react";
import { useBridge } from "../../platform/BridgeContext";
import { bodyLength, bytesToBase64, joinBody, type HttpResponse } from "../../shared/http";
import { CodeEditor } from "../../shared/ui/CodeEditor";
import { IconButton } from "../../shared/ui/IconButton";
import { Spinner } from "../../shared/ui/Spinner";
import { Tabs } from "../../shared/ui/Tabs";
import { openEditorSearch } from "../../shared/ui/codeEditorSetup";
import { useToast } from "../../shared/ui/Toast";
import { charsetOf, decodeResponseBody, detectBodyLanguage, findHeaderValue, languageOfContentType, type DecodedBody } from "../../request/responseBody";
import { decodeBodyInSlices } from "./decodeInSlices";
import { formatSize, LARGE_RESPONSE_BYTES, mainContentType, PREVIEW_IMAGE_TYPES, suggestedResponseFileName } from "./format";
import { LargeTextView } from "./LargeTextView";
import { useDocument } from "./documentInSlices";
import { usePrettyBytes, usePrettyText, type PrettyBytes } from "./prettyText";
import { previewRefusal } from "./previewBound";

type BodyMode = "pretty" | "raw" | "preview";

/** Bodies from this size on are decoded in slices (well below the size shown raw only). */
const SLICED_FROM_BYTES = 1 << 20;

/** Whether the body is decoded in slices or by a worker rather than in the view's first render. */
export const readOffTurn = (response: HttpResponse) => bodyLength(response.body) > SLICED_FROM_BYTES;

/**
 * Large bodies are decoded in slices so the page keeps drawing. Those shown raw only stay in their
 * slices (`parts`, with an empty `text`), which the view reads row by row.
 */
function useDecodedBody(response: HttpResponse, wanted: boolean): { body: DecodedBody; parts: readonly string[] | null } | null {
  const sliced = wanted && bodyLength(response.body) > SLICED_FROM_BYTES;
  const small = useMemo(
    () => (sliced || !wanted ? null : { body: decodeResponseBody(response.body, response.headers), parts: null }),
    [response, sliced, wanted],
  );
  const [decoded, setDecoded] = useState<{ of: HttpResponse; body: DecodedBody; parts: readonly string[] | null } | null>(null);
  useEffect(() => {
    if (!sliced) return;
    let stopped = false;
    void decodeBodyInSlices(response.body, response.headers, () => stopped).then((body) => {
      if (stopped || !body) return;
      if (body.kind === "binary") setDecoded({ of: response, body, parts: null });
      else if (response.bodySize > LARGE_RESPONSE_BYTES) setDecoded({ of: response, body: { kind: "text", text: "", charset: body.charset }, parts: body.parts });
      else setDecoded({ of: response, body: { kind: "text", text: body.parts.join(""), charset: body.charset }, parts: null });
    });
    return () => {
      stopped = true;
    };
  }, [response, sliced]);
  return small ?? (decoded?.of === response ? decoded : null);
}

/**
 * A large JSON or XML body shown pretty where workers run: the worker decodes and pretty-prints
 * its bytes, so the page never holds the decoded text beside the pretty one.
 */
function prettyFromBytes(response: HttpResponse, pretty: boolean, large: boolean): PrettyBytes | null {
  if (!pretty || large || bodyLength(response.body) <= SLICED_FROM_BYTES || typeof Worker !== "function") return null;
  const language = languageOfContentType(response.headers);
  if (language !== "json" && language !== "xml") return null;
  return { body: response.body, charset: charsetOf(findHeaderValue(response.headers, "content-type") ?? ""), language };
}

/** Shows the image from the bytes in memory through an object URL, released with the element. */
function ImagePreview({ response, contentType }: { response: HttpResponse; contentType: string }) {
  const attach = useCallback(
    (img: HTMLImageElement | null) => {
      if (!img) return;
      const url = URL.createObjectURL(new Blob(response.body.map((part) => part as BlobPart), { type: contentType }));
      img.src = url;
      return () => URL.revokeObjectURL(url);
    },
    [response, contentType],
  );
  return <img ref={attach} className="vl-response-image" alt="Response preview" data-testid="response-preview-image" />;
}

/** The body of a response: pretty, raw or previewed, with find, copy and save. */
export function ResponseBodyView({ response }: { response: HttpResponse }) {
  const bridge = useBridge();
  const { toast } = useToast();
  const contentType = mainContentType(findHeaderValue(response.headers, "content-type") ?? "");
  const imageType = (PREVIEW_IMAGE_TYPES as readonly string[]).includes(contentType);
  const [chosen, setChosen] = useState<BodyMode>("pretty");
  const editor = useRef<EditorView | null>(null);
  const [finding, setFinding] = useState(false);
  const large = response.bodySize > LARGE_RESPONSE_BYTES;

  // An image is decoded as any other body; one too costly to draw is then shown as a body of its
  // kind, with the reason.
  const isHtml = contentType === "text/html" || contentType === "application/xhtml+xml";
  const textMode: BodyMode = chosen === "preview" ? (isHtml ? "preview" : "pretty") : large ? "raw" : chosen;
  const fromBytes = useMemo(() => (imageType ? null : prettyFromBytes(response, textMode === "pretty", large)), [imageType, response, textMode, large]);
  const read = useDecodedBody(response, fromBytes === null);
  const refused = useMemo(() => {
    if (!imageType || !read) return null;
    const svg = read.body.kind === "text" ? (read.parts ? read.parts.join("") : read.body.text) : null;
    return previewRefusal(response.body, contentType, svg);
  }, [imageType, read, response, contentType]);
  const isImage = imageType && read !== null && refused === null;
  const previewable = isImage || isHtml;
  const mode: BodyMode = isImage ? "preview" : textMode;
  const decoded: DecodedBody | null = fromBytes ? { kind: "text", text: "", charset: fromBytes.charset } : (read?.body ?? null);
  const parts = read?.parts ?? null;
  const text = decoded?.kind === "text" ? decoded.text : "";
  const language = useMemo(
    () => fromBytes?.language ?? (decoded?.kind === "text" && !large ? detectBodyLanguage(response.headers, text) : "text"),
    [fromBytes, decoded?.kind, large, response, text],
  );
  const prettyOfText = usePrettyText(mode === "pretty" && !fromBytes, language, text);
  const prettyOfBytes = usePrettyBytes(fromBytes);
  const shown = fromBytes ? prettyOfBytes : prettyOfText;
  const doc = useDocument(mode === "preview" || large ? null : shown);

  const save = async () => {
    try {
      const written = await bridge.files.saveBytes(suggestedResponseFileName(response.finalUrl, contentType), bytesToBase64(joinBody(response.body)));
      if (written) toast("Response saved", "success");
    } catch (error) {
      // The host rejects with its own sentence ("File is too large", …); show it as it stands.
      const reason = typeof error === "string" ? error : error instanceof Error ? error.message : "";
      toast(reason || "Couldn't save the response", "danger");
    }
  };
  const saveButton = <IconButton icon={<Download size={14} />} label="Save response to file" data-testid="response-save" onClick={() => void save()} />;

  if (!decoded || (doc === null && !large && mode !== "preview")) {
    return (
      <div className="vl-response-decoding" data-testid="response-decoding">
        <Spinner size={14} label="Reading the response" />
      </div>
    );
  }
  if (decoded.kind === "binary" && !isImage) {
    return (
      <div className="vl-response-binary">
        {refused ? <p data-testid="response-preview-refused">{refused}</p> : <p>Binary response ({formatSize(decoded.size)}) — preview not supported</p>}
        {saveButton}
      </div>
    );
  }

  const modes = [
    ...(isImage
      ? []
      : [
          { value: "pretty" as const, label: "Pretty", testId: "response-mode-pretty" },
          { value: "raw" as const, label: "Raw", testId: "response-mode-raw" },
        ]),
    ...(previewable ? [{ value: "preview" as const, label: "Preview", testId: "response-mode-preview" }] : []),
  ];

  const copy = async () => {
    try {
      // A body shown pretty from its bytes is decoded for the copy only.
      const whole = parts ? parts.join("") : fromBytes ? decodeResponseBody(response.body, response.headers) : null;
      await navigator.clipboard.writeText(typeof whole === "string" ? whole : whole?.kind === "text" ? whole.text : text);
      toast("Copied to clipboard", "success");
    } catch {
      toast("Could not copy", "danger");
    }
  };

  let content;
  if (mode === "preview" && isImage) {
    content = <ImagePreview response={response} contentType={contentType} />;
  } else if (mode === "preview") {
    // An empty sandbox withholds every permission: no scripts, forms, pop-ups or same-origin access.
    content = <iframe className="vl-response-html" title="HTML preview" sandbox="" srcDoc={parts ? parts.join("") : text} data-testid="response-preview-html" />;
  } else if (large) {
    content = <LargeTextView parts={parts ?? [text]} testId="response-body" finding={finding} onFind={setFinding} />;
  } else {
    content = (
      <CodeEditor
        key={`${mode}-${language}`}
        value={doc!}
        readOnly
        language={mode === "pretty" ? language : "text"}
        ariaLabel="Response body"
        testId="response-body"
        onReady={(view) => (editor.current = view)}
      />
    );
  }

  return (
    <div className="vl-response-body-view">
      <div className="vl-response-body-toolbar">
        <div role="group" aria-label="Body format" data-testid="response-body-mode">
          <Tabs value={mode} onChange={setChosen} items={modes} ariaLabel="Body format" className="vl-response-modes" />
        </div>
        {refused && (
          <span className="vl-response-large-note" data-testid="response-preview-refused">
            {refused}
          </span>
        )}
        {large && mode === "raw" && (
          <span className="vl-response-large-note" data-testid="response-large-note">
            Large response — syntax highlighting disabled
          </span>
        )}
        <span className="vl-response-body-actions">
          {mode !== "preview" && (
            <IconButton
              icon={<Search size={14} />}
              label="Find (⌘F)"
              data-testid="response-find"
              onClick={() => (large ? setFinding(true) : editor.current && openEditorSearch(editor.current))}
            />
          )}
          {!isImage && <IconButton icon={<Copy size={14} />} label="Copy response" data-testid="response-copy" onClick={() => void copy()} />}
          {saveButton}
        </span>
      </div>
      <div className="vl-response-body-content">{content}</div>
    </div>
  );
}
