import { cx } from "../../shared/ui/classNames";
import { toggleFavourite } from "./seams";

/** The row's favourite toggle, `on` for a favourite; the favourites view's own star takes its place. */
export function FavouriteSlot({ itemId, on }: { itemId: string; on: boolean }) {
  return (
    <button
      type="button"
      className={cx("vl-tree-star vl-glyph-button", on ? "vl-tree-star-on vl-glyph-star-on" : "vl-glyph-star")}
      aria-label={on ? "Remove from favourites" : "Add to favourites"}
      aria-pressed={on}
      data-testid={`tree-star-${itemId}`}
      tabIndex={-1}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        toggleFavourite(itemId);
      }}
    />
  );
}
